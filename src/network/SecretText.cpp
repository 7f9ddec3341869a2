#include "network/SecretText.h"

#include "platform/Utf8Text.h"
#include "records/Auth0Token.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace calmora {

namespace {

bool isTokenKey(std::string_view key)
{
    static constexpr std::array<std::string_view, 6> keys = {"access_token", "refresh_token", "id_token",
                                                             "accessToken",  "refreshToken",  "idToken"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A password or client secret may be short enough that even a few of its characters give it away,
// so none of them is shown; a long random token keeps a prefix to tell tokens apart.
bool isPasswordKey(std::string_view key)
{
    static constexpr std::array<std::string_view, 3> keys = {"password", "client_secret", "clientSecret"};
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Writes JSON text out again as it reads it, compact, in the order it comes, with the text values of
// secret members shortened. No tree is built: reading a reply of many MiB takes what is written and
// its longest single text. With a limit the reading stops once more than that is written.
class SecretShorteningWriter final : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit SecretShorteningWriter(std::optional<std::size_t> limit) : m_limit(limit) {}

    const std::string& written() const { return m_written; }
    bool changedSomething() const { return m_changed; }
    bool isJson() const { return !m_notJson; }

    bool null() override { return scalar("null"); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return scalar(nlohmann::json(value).dump()); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(nlohmann::json(value).dump()); }
    // As the parsed value prints, not as the text wrote it ("1E2" becomes "100.0").
    bool number_float(number_float_t value, const string_t&) override
    {
        return scalar(nlohmann::json(value).dump());
    }
    bool string(string_t& value) override
    {
        const Secret secret = std::exchange(m_nextValueSecret, Secret::none);
        separate();
        if (secret == Secret::none) {
            writeText(value);
        } else {
            m_changed = true;
            writeText(secret == Secret::token ? shortenedToken(value) : "...");
        }
        return hasRoom();
    }
    bool binary(binary_t&) override { return scalar("null"); } // never in JSON text
    bool key(string_t& name) override
    {
        separate();
        writeText(name);
        m_written += ':';
        m_afterKey = true;
        m_nextValueSecret = isPasswordKey(name) ? Secret::password
                            : isTokenKey(name)  ? Secret::token
                                                : Secret::none;
        return hasRoom();
    }
    bool start_object(std::size_t) override { return open('{'); }
    bool start_array(std::size_t) override { return open('['); }
    bool end_object() override { return close('}'); }
    bool end_array() override { return close(']'); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        m_notJson = true;
        return false;
    }

private:
    enum class Secret { none, token, password };

    // The comma before an element of a container, unless it is the first or a member's value.
    void separate()
    {
        if (std::exchange(m_afterKey, false) || m_firstInContainer.empty())
            return;
        if (!m_firstInContainer.back())
            m_written += ',';
        m_firstInContainer.back() = false;
    }
    bool scalar(std::string_view text)
    {
        m_nextValueSecret = Secret::none;
        separate();
        m_written += text;
        return hasRoom();
    }
    // A secret member's value that is a container is written out with its own secrets shortened.
    bool open(char bracket)
    {
        m_nextValueSecret = Secret::none;
        separate();
        m_written += bracket;
        m_firstInContainer.push_back(true);
        return hasRoom();
    }
    bool close(char bracket)
    {
        m_written += bracket;
        m_firstInContainer.pop_back();
        return hasRoom();
    }
    bool hasRoom() const { return !m_limit || m_written.size() <= *m_limit; }
    // A text in quotes, escaped. Where the limit leaves less room than it takes, only its beginning
    // (cut where a character begins) is written, enough to pass the limit.
    void writeText(std::string_view text)
    {
        constexpr std::size_t kLongestCharacter = 4;
        if (m_limit && text.size() > *m_limit - m_written.size() + kLongestCharacter) {
            std::size_t cut = *m_limit - m_written.size() + kLongestCharacter;
            while ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
            text = text.substr(0, cut);
        }
        m_written += nlohmann::json(text).dump();
    }

    std::optional<std::size_t> m_limit;
    std::string m_written;
    std::vector<bool> m_firstInContainer;
    bool m_afterKey = false;
    Secret m_nextValueSecret = Secret::none;
    bool m_changed = false;
    bool m_notJson = false;
};

} // namespace

std::string withSecretsShortened(std::string_view body)
{
    SecretShorteningWriter writer(std::nullopt);
    nlohmann::json::sax_parse(body, &writer);
    if (!writer.isJson() || !writer.changedSomething())
        return std::string(body);
    return writer.written();
}

std::string shownReplyExcerpt(std::string_view body, std::size_t maxBytes)
{
    SecretShorteningWriter writer(maxBytes);
    const bool readToTheEnd = nlohmann::json::sax_parse(body, &writer);
    if (!writer.isJson())
        return platform::boundedExcerpt(body, maxBytes);
    if (readToTheEnd)
        return platform::boundedExcerpt(writer.changedSomething() ? std::string_view(writer.written()) : body,
                                        maxBytes);
    // Only the beginning was written: the length told is the reply's own.
    return platform::boundedExcerpt(writer.written(), maxBytes, body.size());
}

} // namespace calmora
