// What reading a web reply of many MiB takes from the heap. A synchronisation pass reads replies of up
// to kMaxReplyBodySize; the helper's memory while it runs, and what the allocator may keep of it
// afterwards, grow with the most it held at once: a reply is held once, with its tree, and nothing of
// it stays.
#include "NetworkTestSupport.h"

#include "platform/Base64.h"
#include "platform/BoundedJson.h"
#include "support/HeapUse.h"

using namespace calmora;
using namespace calmora::test;

namespace {

// Large enough that what is held grows with the reply (a copy or a second tree takes MiB), small
// enough for the sanitizers, under which a reply takes about half a second a MiB to read.
constexpr std::size_t kReplySize = 4u * 1024u * 1024u;
// What else a request takes: the transfer's buffers, the printed line, the error.
constexpr std::int64_t kAside = 1024 * 1024;

// `count` elements, `element` each, between `start` and `end`.
std::string listOf(std::size_t count, const std::string& element, const std::string& start,
                   const std::string& end)
{
    std::string text = start;
    text.reserve(start.size() + count * (element.size() + 1) + end.size());
    for (std::size_t i = 0; i < count; ++i)
        text.append(i == 0 ? "" : ",").append(element);
    return text + end;
}

// The blocklists the web API sends: one whose custom websites make up a reply of about `size`.
std::string blocklistsOfSize(std::size_t size)
{
    const std::string website = R"("site.example.com")";
    const std::string body = listOf(size / 4 * 3 / (website.size() + 1), website,
                                    R"({"name":"Everything","updateTime":"2024-03-10T09:00:00Z",)"
                                    R"("customWebsites":[)",
                                    "]}");
    return R"({"blocklists":[{"uuid":"5A3E0B1C-7D2F-4E8A-9B6C-0D1E2F3A4B01","name":"Everything",)"
           R"("updateTime":"2024-03-10T09:00:00Z","body":")" +
           platform::base64Encode(body) + "\"}]}";
}

// JSON of the wrong shape, of about `size`: the list holds texts, not objects, each a block of its own
// in the tree.
std::string wrongShapeOfSize(std::size_t size)
{
    const std::string text = '"' + std::string(29, 'x') + '"';
    return listOf(size / (text.size() + 1), text, R"({"blocklists":[)", "]}");
}

using ReplyMemory = StandinTest;

TEST_F(ReplyMemory, AReplyOfManyMiBIsHeldOnceWithItsTreeAndNothingOfItStays)
{
    if (!HeapUse::isCounted())
        GTEST_SKIP() << "heap use is counted through a sanitizer's allocator";
    const std::pair<const char*, std::string> replies[] = {
        {"blocklists", blocklistsOfSize(kReplySize)},
        {"wrong shape", wrongShapeOfSize(kReplySize)},
    };
    for (const auto& [shape, body] : replies) {
        SCOPED_TRACE(shape);
        // What no reader of the reply does without: reading its text into a tree.
        std::int64_t treePeak = 0;
        {
            HeapUse use;
            const auto tree = platform::parseBoundedJson(body);
            ASSERT_TRUE(tree.is_object());
            treePeak = use.peak();
        }

        standin->scriptReply("GET", "/blocklists", 200, body);
        HeapUse use;
        client.getJsonResponse(webRequest("/blocklists"));

        const auto replySize = static_cast<std::int64_t>(body.size());
        EXPECT_LE(use.peak(), replySize + treePeak + kAside)
            << "held at most " << use.peak() << " bytes for a reply of " << replySize
            << " bytes whose tree took " << treePeak;
        EXPECT_LE(use.held(), kAside) << "kept " << use.held() << " bytes";
    }
}

} // namespace
