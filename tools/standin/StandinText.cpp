/*
 * Turns request text into typed values and makes the random and digested texts for accounts. Form
 * bodies are split into pairs first and decoded piece by piece, while dates go through one strict
 * pattern and then a calendar check. Bad form or date input comes back as std::nullopt, whereas a
 * failing OpenSSL call throws std::runtime_error. Password hashing and checking share one digest
 * routine, so a stored text matches only while its parameters stay the same. Nothing here keeps
 * state between calls.
 */
#include "StandinText.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace calmora::standin {

namespace {

// Gives -1 for a character that is no hexadecimal digit, which the decoder takes as a malformed
// escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> decodeFormComponent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: "%41" passes with 2 < 3, "%4" fails with 2 >=
            // 2.
            if (i + 2 >= text.size())
                return std::nullopt;
            int high = hexValue(text[i + 1]);
            int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            // "%2B" gives 2 * 16 + 11 = 43, a literal plus sign that is not turned into a space.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string toHex(const unsigned char* bytes, std::size_t size)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xf];
    }
    return out;
}

// The salt goes in as its hexadecimal characters, not as the bytes they spell. Changing that, the
// 2000 rounds or the output size makes every digest stored earlier fail to match.
std::string digest(std::string_view password, std::string_view salt)
{
    std::array<unsigned char, 32> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          2000, EVP_sha256(), static_cast<int>(out.size()), out.data()) != 1)
        throw std::runtime_error("password digest failed");
    return toHex(out.data(), out.size());
}

} // namespace

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body)
{
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of a name or
        // value.
        auto amp = body.find('&');
        std::string_view pair = body.substr(0, amp);
        // Without the npos case, amp + 1 would wrap to 0 and the last pair would be read forever.
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        if (pair.empty())
            continue;
        auto eq = pair.find('=');
        auto name = decodeFormComponent(pair.substr(0, eq));
        auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                  : decodeFormComponent(pair.substr(eq + 1));
        if (!name || !value)
            return std::nullopt;
        // A repeated name keeps its last value: "a=1&a=2" gives "2".
        fields[*name] = *value;
    }
    return fields;
}

std::optional<std::chrono::sys_seconds> parseHttpDate(std::string_view text)
{
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string copy(text);
    char weekday[4] = {};
    char month[4] = {};
    char zone[4] = {};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    // %n is not counted among the 8 conversions; it records where reading stopped, so text left
    // after the zone is refused.
    if (std::sscanf(copy.c_str(), "%3[A-Za-z], %d %3s %d %d:%d:%d %3s%n", weekday, &day, month, &year, &hour,
                    &minute, &second, zone, &consumed) != 8 ||
        static_cast<std::size_t>(consumed) != copy.size())
        return std::nullopt;
    std::string zoneText(zone);
    if (zoneText != "GMT" && zoneText != "UTC")
        return std::nullopt;
    int monthIndex = -1;
    for (std::size_t i = 0; i < months.size(); ++i)
        if (std::string_view(month) == months[i])
            monthIndex = static_cast<int>(i);
    // Second 60 is let through for leap seconds and rolls over into the next minute in the sum
    // below.
    if (monthIndex < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 || hour < 0 ||
        minute < 0 || second < 0)
        return std::nullopt;
    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(monthIndex + 1)),
                        std::chrono::day(static_cast<unsigned>(day))};
    // Refuses days that the month lacks, such as 30 Feb. The weekday is not compared with the
    // date.
    if (!date.ok())
        return std::nullopt;
    return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

std::string randomHex(std::size_t bytes)
{
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1)
        throw std::runtime_error("no random bytes");
    return toHex(buffer.data(), buffer.size());
}

std::string hashPassword(std::string_view password)
{
    // 16 bytes become 32 hexadecimal characters, which can hold no colon, so the first colon in
    // the stored text ends the salt.
    std::string salt = randomHex(16);
    return salt + ":" + digest(password, salt);
}

bool passwordMatches(std::string_view password, std::string_view stored)
{
    auto colon = stored.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string expected(stored.substr(colon + 1));
    std::string actual = digest(password, stored.substr(0, colon));
    // The sizes are compared first because CRYPTO_memcmp reads the same length from both; its time
    // does not depend on where they differ.
    return expected.size() == actual.size() &&
           CRYPTO_memcmp(expected.data(), actual.data(), actual.size()) == 0;
}

long long nowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace calmora::standin
