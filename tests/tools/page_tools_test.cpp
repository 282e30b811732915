// The web page's entry points into the tools: they give what velquor-data gives for the same
// work (the page's own tests in tests/web/ drive them through the browser).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/tools_test_util.h"
#include "tools/web/page_tools.h"

namespace {

namespace fs = std::filesystem;
using toolstest::RunTool;
using toolstest::ScratchDir;

TEST(PageTools, SampleMapsListingAndExportAsTheDataToolGivesThem) {
    ScratchDir dir;
    const std::string root = dir.path().string();
    std::string message;
    ASSERT_EQ(pagetools::Demo(root, message), pagetools::kExitOk) << message;
    EXPECT_NE(message.find("sample data below " + root), std::string::npos) << message;

    const toolstest::Result listed = RunTool({"list", "--root", root});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(pagetools::Listing(root, "--root"), listed.out);

    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    ASSERT_EQ(pagetools::ExportMap(root, "u4/britannia", 0, rgba, width, height, message), 0) << message;
    EXPECT_EQ(message, "u4/britannia");
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 256);
    ASSERT_EQ(rgba.size(), 256u * 256u * 4u);
    for (size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 0xFF);
    EXPECT_EQ(pagetools::ExportMap(root, "nowhere", 0, rgba, width, height, message), 1);
    EXPECT_NE(message.find("nowhere"), std::string::npos) << message;
}

TEST(PageTools, RemovesAGameOrEverythingAndNothingElse) {
    ScratchDir dir;
    const std::string root = dir.path().string();
    std::string message;
    ASSERT_EQ(pagetools::Demo(root, message), pagetools::kExitOk) << message;
    EXPECT_EQ(pagetools::Remove(root, "DATA"), 2);
    EXPECT_EQ(pagetools::Remove(root, "../x"), 2);
    EXPECT_EQ(pagetools::Remove(root, "ULTIMA4"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "DATA" / "ULTIMA4"));
    EXPECT_TRUE(fs::exists(dir.path() / "DATA" / "ULTIMA5"));
    EXPECT_EQ(pagetools::Remove(root, ""), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(PageTools, MapNamesOneALine) {
    const std::string names = pagetools::MapNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), 36);
    EXPECT_EQ(names.rfind("u3/sosaria\n", 0), 0u);
    EXPECT_NE(names.find("\nu4/britannia\n"), std::string::npos);
}

}  // namespace
