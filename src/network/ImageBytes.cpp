/*
 * Recognises an image by its leading signature bytes alone, without decoding it.
 */
#include "network/ImageBytes.h"

namespace calmora {

bool looksLikeImage(std::string_view bytes)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps zero bytes: as a plain C string, "MM\0*" would end after "MM".
    return bytes.starts_with("\x89PNG\r\n\x1a\n"sv) || bytes.starts_with("\xff\xd8\xff"sv) ||
           bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv) || bytes.starts_with("BM"sv) ||
           (bytes.size() >= 12 && bytes.starts_with("RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) ||
           bytes.starts_with("II*\0"sv) || bytes.starts_with("MM\0*"sv);
}

} // namespace calmora
