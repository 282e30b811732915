// The Debian package that scripts/package.sh builds: lintian reports no error, its
// dependencies come from the binaries, and the programs of the extracted package (dpkg-deb
// -x) work from any folder with Debian's layout for games.
#include "install_fixture.h"

namespace installtest {
namespace {

Outcome Field(const fs::path& deb, const std::string& field) {
    Outcome o = RunShell("dpkg-deb -f " + ShellWord(deb.string()) + " " + field);
    while (!o.out.empty() && o.out.back() == '\n') o.out.pop_back();
    return o;
}

TEST_F(InstalledTree, DebianPackage) {
    // The package's own Release build, kept in this build tree so that a later run is quick.
    const fs::path build = fs::path(VELQUOR_BINARY_DIR) / "package";
    Outcome made = RunShell("JOBS=2 bash " + ShellWord((fs::path(VELQUOR_SOURCE_DIR) / "scripts/package.sh").string()) + " " +
                         ShellWord(build.string()));
    ASSERT_EQ(made.status, 0) << "building the package or lintian failed:\n" << made.out;
    EXPECT_EQ(made.out.find("\nE: "), std::string::npos) << made.out;

    fs::path deb;
    for (const auto& e : fs::directory_iterator(build)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("velquor_", 0) == 0 && e.path().extension() == ".deb") deb = e.path();
    }
    ASSERT_FALSE(deb.empty()) << "no velquor_*.deb in " << build;

    EXPECT_EQ(Field(deb, "Package").out, "velquor");
    EXPECT_EQ(Field(deb, "Section").out, "games");
    EXPECT_NE(Field(deb, "Maintainer").out, "");
    const std::string description = Field(deb, "Description").out;
    EXPECT_EQ(description.rfind("viewer for the maps of Ultima III, IV and V\n Velquor is", 0), 0u) << description;
    for (const char* words : {"in a window or full screen", "PNG or GIF pictures"}) {
        EXPECT_NE(description.find(words), std::string::npos) << description;
    }
    // Debian's limit for the lines of the long description.
    std::istringstream lines(description);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(made.out.find("extended-description-line-too-long"), std::string::npos) << made.out;
    // The window module is linked as the programs are: relro and bind now.
    EXPECT_EQ(made.out.find("hardening-no-bindnow"), std::string::npos) << made.out;
    const std::string depends = Field(deb, "Depends").out;
    for (const char* library : {"libc6", "libpng16-16", "libsdl2-2.0-0", "libstdc++6"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    }

    // Beside it the web page, as a folder for a static host and as one file, with the sums of
    // all three.
    const std::string debName = deb.filename().string();
    const std::string web = "velquor-web-" + debName.substr(8, debName.find('-') - 8);  // velquor_VERSION-1_ARCH.deb
    Outcome sums = RunShell("cd " + ShellWord(build.string()) + " && sha256sum -c SHA256SUMS");
    EXPECT_EQ(sums.status, 0) << sums.out;
    for (const std::string& part : {debName + ": OK", web + ".zip: OK", web + ".html: OK"}) {
        EXPECT_NE(sums.out.find(part), std::string::npos) << part << " in:\n" << sums.out;
    }
    Outcome listed = RunShell("python3 -m zipfile -l " + ShellWord((build / (web + ".zip")).string()));
    for (const char* file : {"index.html", "velquor.wasm", "velquor-sw.js", "manifest.webmanifest", "icons/velquor-512.png"}) {
        EXPECT_NE(listed.out.find(web + "/" + file), std::string::npos)
            << file << " in:\n" << listed.out;
    }

    const fs::path tree = dir_ / "extracted";
    Outcome extracted = RunShell("dpkg-deb -x " + ShellWord(deb.string()) + " " + ShellWord(tree.string()));
    ASSERT_EQ(extracted.status, 0) << extracted.out;
    EXPECT_TRUE(fs::exists(tree / "usr/share/games/velquor/DATA/LOGO.RAW"));
    EXPECT_TRUE(fs::exists(tree / "usr/share/doc/velquor/copyright"));
    // The README that --help and the manual page refer to, with the formats it links to.
    EXPECT_EQ(ReadText(tree / "usr/share/doc/velquor/README.md"), ReadText(fs::path(VELQUOR_SOURCE_DIR) / "README.md"));
    EXPECT_TRUE(fs::exists(tree / "usr/share/doc/velquor/docs/data.md"));
    fs::path module;
    for (const auto& e : fs::recursive_directory_iterator(tree / "usr/lib")) {
        if (e.path().filename() == "velquor-window.so") module = e.path();
    }
    ASSERT_FALSE(module.empty()) << "no velquor-window.so below usr/lib";
    Outcome dynamic = RunShell("readelf -d " + ShellWord(module.string()));
    EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << dynamic.out;
    // The manual page names the package's own folders.
    Outcome man = RunShell("zcat " + ShellWord((tree / "usr/share/man/man6/velquor.6.gz").string()));
    EXPECT_NE(man.out.find("/usr/share/games/velquor/DATA/LOGO.RAW"), std::string::npos) << man.out;
    EXPECT_NE(man.out.find("/usr/share/doc/velquor/README.md"), std::string::npos) << man.out;
    ImportAndView(tree / "usr/games");
}

}  // namespace
}  // namespace installtest
