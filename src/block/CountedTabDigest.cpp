/*
 * Builds one text from both arguments and hashes it in a single call.
 */
#include "block/CountedTabDigest.h"

#include "helperlink/HelperManager.h"

#include <openssl/evp.h>

namespace calmora {

std::string countedTabDigest(std::string_view targetId, std::string_view url)
{
    std::string text(targetId);
    // Keeps "ab" + "c" from hashing like "a" + "bc".
    text += '\n';
    // Without a '#', find gives npos and the whole address stays.
    text += url.substr(0, url.find('#'));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        return {};
    return md5DigestHex(digest, length);
}

} // namespace calmora
