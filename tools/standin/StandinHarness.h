#pragma once

// For tests: runs the stand-in service in-process on free loopback ports, with its data in a
// temporary file, and writes the service.json that points the program at it.
//
//   calmora::test::TempHome home;
//   calmora::standin::StandinHarness standin;
//   standin.writeServiceJson(home.baseFolder());   // BASE/service.json overrides the bundle's values
//   auto userId = standin->createUser("ada@example.com", "Secret-123");
//   auto tokens = standin->issueTokens(userId);

#include "StandinService.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

namespace calmora::standin {

class StandinHarness {
public:
    explicit StandinHarness(StandinOptions options = {}) : m_folder(makeFolder())
    {
        if (options.dataFile.empty())
            options.dataFile = m_folder / "standin.db";
        m_service = std::make_unique<StandinService>(std::move(options));
        m_service->start();
    }

    ~StandinHarness()
    {
        m_service.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    StandinHarness(const StandinHarness&) = delete;
    StandinHarness& operator=(const StandinHarness&) = delete;

    StandinService& service() { return *m_service; }
    StandinService* operator->() { return m_service.get(); }

    // Writes `folder`/service.json (creating the folder) with this service's addresses and credentials.
    void writeServiceJson(const std::filesystem::path& folder) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream out(folder / "service.json", std::ios::trunc);
        out << m_service->serviceJson();
        if (!out)
            throw std::runtime_error("cannot write " + (folder / "service.json").string());
    }

private:
    static std::filesystem::path makeFolder()
    {
        std::random_device random;
        auto folder = std::filesystem::temp_directory_path() /
                      ("calmora-standin-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<StandinService> m_service;
};

} // namespace calmora::standin
