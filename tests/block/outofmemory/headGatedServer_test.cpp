// The local server when memory runs out on its gate's side: a connection whose accepting, or the reading
// and passing on of its request head, cannot get the memory it needs is closed, and the server serves the
// next one. This program's own operator new makes memory run out: it fails the allocations a test picks
// on one thread, and serves every other from malloc (so the sanitizers still see each allocation and its
// release). It is a program of its own so that no other test runs with it.
#include "block/ConnectionFlood.h"
#include "block/HeadGatedHttpServer.h"
#include "block/RawExchange.h"
#include "support/Eventually.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace calmora;

namespace {

// The thread whose allocations fail (by its name), and how many of its allocations pass before the
// next one fails; below 0: none fails.
std::atomic<const char*> failingThread{nullptr};
std::atomic<long> allocationsBeforeFailure{-1};

bool onFailingThread()
{
    const char* failing = failingThread.load();
    char name[16] = {};
    return failing && ::pthread_getname_np(::pthread_self(), name, sizeof name) == 0 &&
           std::strcmp(name, failing) == 0;
}

void* allocate(std::size_t size)
{
    if (allocationsBeforeFailure.load() >= 0 && onFailingThread() &&
        allocationsBeforeFailure.fetch_sub(1) == 0)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateOrNull(std::size_t size) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocateOrNull(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

namespace {

constexpr const char* kGateThread = "head-gate";
constexpr const char* kAcceptingThread = "accepting";

class HeadGatedServerOutOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("page", "text/plain");
        });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        accepting = std::thread([this] {
            ::pthread_setname_np(::pthread_self(), kAcceptingThread);
            server.listen_after_bind();
        });
        ASSERT_TRUE(test::eventually([this] { return server.is_running(); }));
    }
    void TearDown() override
    {
        allocationsBeforeFailure = -1;
        if (accepting.joinable()) {
            server.stop();
            accepting.join();
        }
        server.stopGate();
    }

    HeadGatedHttpServer server;
    std::thread accepting;
    int port = 0;
};

// On the thread that accepts connections and on the gate's, each allocation a request takes fails in
// turn: that request's connection is closed unanswered, the server goes on, and the next request is
// served.
TEST_F(HeadGatedServerOutOfMemoryTest, AConnectionWhoseMemoryRunsOutIsClosedAndTheNextOneServed)
{
    const std::string page = test::rawGet("/page");
    ASSERT_TRUE(test::rawExchange(port, page).ends_with("page"));
    const auto before = test::openDescriptors();
    for (const char* thread : {kAcceptingThread, kGateThread}) {
        SCOPED_TRACE(thread);
        failingThread = thread;
        long passing = 0;
        for (;; ++passing) {
            ASSERT_LT(passing, 100) << "a request takes no end of allocations";
            allocationsBeforeFailure = passing;
            const auto answer = test::rawExchange(port, page);
            // Past the last allocation of a request, nothing fails any more: it is served.
            if (allocationsBeforeFailure.exchange(-1) >= 0) {
                EXPECT_TRUE(answer.ends_with("page")) << answer;
                break;
            }
            EXPECT_EQ(answer, "") << "allocation " << passing << " failed";
            EXPECT_TRUE(test::rawExchange(port, page).ends_with("page"))
                << "not served after allocation " << passing << " failed";
        }
        std::cout << thread << ": " << passing << " allocations a request, each failing in turn\n";
        EXPECT_GT(passing, 0);
    }
    // Every connection closed was let go: the server holds none of their descriptors.
    EXPECT_TRUE(test::eventually([&] { return test::openDescriptors() <= before; }))
        << test::openDescriptors() << " open, " << before << " before";
}

} // namespace
