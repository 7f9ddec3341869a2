#pragma once

#include <QString>

#include <string>

namespace calmora {

// Why a typed own domain was refused.
// In this order: domainProblemText() counts on it.
enum class DomainProblem {
    none,
    empty,             // nothing but white space
    notOnlyDomain,     // an address with a scheme or a path, not a bare domain
    invalidCharacters, // anything but letters, digits, hyphens and dots (a space, a quote, a port)
    emptyLabel,        // two dots in a row, or a dot first
    noDot,             // a single label, such as "localhost"
    tooLong,           // more than 253 characters
};

// A domain the person typed for a blocklist of their own, checked before it is stored: a host name of
// labels of letters, digits and hyphens joined by dots, optionally led by "*." (every name below the
// domain), at most 253 characters. White space and line ends around it are dropped; one final dot
// (the root) is dropped too; an international name is stored in its ASCII form ("bücher.de" becomes
// "xn--bcher-kva.de"). An ASCII name keeps its letter case.
struct DomainCheck {
    std::string domain; // what is stored; empty when refused
    DomainProblem problem = DomainProblem::none;

    bool accepted() const { return problem == DomainProblem::none; }
};

DomainCheck checkOwnDomain(const QString& typed);

// The sentence shown beside the field for a refusal (translated); empty for none.
QString domainProblemText(DomainProblem problem);

} // namespace calmora
