#include "platform/BoundedJson.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace calmora::platform {

namespace {

enum class Bound { none, depth, elements };

// Reads a text through without building anything, noting the first bound it passes and whether it is
// JSON at all. The library's parse with a callback would check as it builds, but it looks through every
// member of a container each time one of them closes, which takes minutes for a reply of 20,000 sessions.
class BoundsCheck final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit BoundsCheck(std::size_t maxElements) : m_maxElements(maxElements) {}

    Bound passed() const { return m_passed; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool key(string_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Not JSON: the parse stops here.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    // Once a bound is passed nothing more is counted; the text is still read to its end, so that text
    // that is not JSON is told as such whatever it holds before its fault.
    bool value()
    {
        if (m_passed == Bound::none && ++m_elements > m_maxElements)
            m_passed = Bound::elements;
        return true;
    }
    // `m_open` counts the containers already open around the one that starts.
    bool open()
    {
        if (m_passed == Bound::none && m_open >= static_cast<std::size_t>(kMaxJsonNesting))
            m_passed = Bound::depth;
        value();
        ++m_open;
        return true;
    }
    bool close()
    {
        --m_open;
        return true;
    }

    std::size_t m_maxElements;
    std::size_t m_elements = 0;
    std::size_t m_open = 0;
    Bound m_passed = Bound::none;
};

// The first bound `text` passes (Bound::none when it passes none); nothing when it is not JSON.
std::optional<Bound> check(std::string_view text, std::size_t maxElements)
{
    BoundsCheck bounds(maxElements);
    if (!nlohmann::json::sax_parse(text, &bounds))
        return std::nullopt;
    return bounds.passed();
}

} // namespace

nlohmann::json parseBoundedJson(std::string_view text, std::size_t maxElements)
{
    if (check(text, maxElements) != Bound::none)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::json parseBoundedJsonOrThrow(std::string_view text, std::size_t maxElements)
{
    const auto passed = check(text, maxElements);
    // The library's own error, with where the text goes wrong.
    if (!passed)
        return nlohmann::json::parse(text);
    if (*passed == Bound::depth)
        throw std::runtime_error("JSON nested deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    if (*passed == Bound::elements)
        throw std::runtime_error("JSON holding more than " + std::to_string(maxElements) + " values");
    return nlohmann::json::parse(text);
}

} // namespace calmora::platform
