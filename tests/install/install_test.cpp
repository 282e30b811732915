// cmake --install into a temporary prefix: every file in its place, the desktop entry and the
// AppStream metainfo valid, and the installed programs working from any folder, also after
// the installed tree has been moved.
#include <algorithm>

#include "install_fixture.h"

namespace installtest {
namespace {

const char* const kAppId = "invalid.velquor.Velquor";

TEST_F(InstalledTree, IntoAPrefixAndRunFromAnywhere) {
    const fs::path prefix = dir_ / "prefix";
    Outcome installed = RunShell(ShellWord(VELQUOR_CMAKE_COMMAND) + " --install " + ShellWord(VELQUOR_BINARY_DIR) +
                              " --prefix " + ShellWord(prefix.string()));
    ASSERT_EQ(installed.status, 0) << installed.out;

    const std::vector<std::string> files = toolstest::ListTree(prefix);
    std::vector<std::string> expected = {
        "bin/velquor",
        "bin/velquor-data",
        std::string("share/applications/") + kAppId + ".desktop",
        "share/doc/velquor/LICENSE-OFL.txt",
        "share/doc/velquor/NOTICE-fonts",
        "share/doc/velquor/README.md",
        "share/doc/velquor/changelog.Debian.gz",
        "share/doc/velquor/copyright",
        "share/doc/velquor/docs/data.md",
    };
    for (int size : {128, 16, 22, 24, 256, 32, 48, 64}) {
        expected.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                           "/apps/velquor.png");
    }
    expected.insert(expected.end(), {"share/man/man6/velquor-data.6.gz", "share/man/man6/velquor.6.gz",
                                     std::string("share/metainfo/") + kAppId + ".metainfo.xml",
                                     "share/velquor/DATA/LOGO.FNT", "share/velquor/DATA/LOGO.RAW"});
#ifdef VELQUOR_WINDOW_MODULE_INSTALLED
    expected.push_back(VELQUOR_WINDOW_MODULE_INSTALLED);
#endif
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);

    // The program's own files are the source tree's; the icons are square PNGs of their size.
    EXPECT_EQ(ReadText(prefix / "share/velquor/DATA/LOGO.RAW"), ReadText(fs::path(VELQUOR_SOURCE_DIR) / "DATA/LOGO.RAW"));
    EXPECT_EQ(ReadText(prefix / "share/velquor/DATA/LOGO.FNT"), ReadText(fs::path(VELQUOR_SOURCE_DIR) / "DATA/LOGO.FNT"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        std::string error;
        ASSERT_TRUE(hostpng::ReadRgb((prefix / "share/icons/hicolor" / name / "apps/velquor.png").string(), w, h, rgb,
                                     &error))
            << error;
        EXPECT_EQ(w, size);
        EXPECT_EQ(h, size);
    }
    // Both licences are in the copyright file, in Debian's machine-readable form.
    const std::string copyright = ReadText(prefix / "share/doc/velquor/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos);
    EXPECT_NE(copyright.find("\nLicense: OFL-1.1\n"), std::string::npos);
    EXPECT_NE(copyright.find(" SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);

    // Manual pages, section 6, that man reads without a warning.
    for (const char* page : {"velquor", "velquor-data"}) {
        const fs::path file = prefix / "share/man/man6" / (std::string(page) + ".6.gz");
        Outcome text = RunShell("gzip -dc " + ShellWord(file.string()));
        ASSERT_EQ(text.status, 0) << text.out;
        EXPECT_EQ(text.out.rfind(".TH " + [&] {
                      std::string upper = page;
                      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                      return upper;
                  }() + " 6 ", 0),
                  0u)
            << page;
        ASSERT_TRUE(OnPath("man")) << "man is not installed (scripts/setup.sh --test installs it)";
        Outcome checked = RunShell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " + ShellWord(file.string()) +
                                " 2>&1 >/dev/null");
        EXPECT_EQ(checked.status, 0) << checked.out;
        EXPECT_EQ(checked.out, "") << page;
    }

    // The desktop entry and the metainfo pass their validators.
    ASSERT_TRUE(OnPath("desktop-file-validate")) << "desktop-file-validate is missing (scripts/setup.sh --test)";
    ASSERT_TRUE(OnPath("appstreamcli")) << "appstreamcli is missing (scripts/setup.sh --test)";
    const fs::path desktop = prefix / "share/applications" / (std::string(kAppId) + ".desktop");
    Outcome entry = RunShell("desktop-file-validate " + ShellWord(desktop.string()));
    EXPECT_EQ(entry.status, 0) << entry.out;
    EXPECT_EQ(entry.out, "");
    EXPECT_NE(ReadText(desktop).find("\nCategories=Game;\n"), std::string::npos);
    Outcome meta = RunShell("appstreamcli validate --no-net " +
                         ShellWord((prefix / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml")).string()));
    EXPECT_EQ(meta.status, 0) << meta.out;

    // The installed programs, from a folder of their own, after the tree has moved.
    const fs::path moved = dir_ / "moved";
    fs::rename(prefix, moved);
    ImportAndView(moved / "bin");
}

}  // namespace
}  // namespace installtest
