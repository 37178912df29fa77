// Every command that writes files leaves one that exists already as it is, says so in the same
// line and writes none of its other outputs, unless given force, which replaces it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "tests/tools/tools_fixture.h"
#include "tools/demo_command.h"
#include "tools/extract_command.h"
#include "tools/make_command.h"
#include "tools/sheet_command.h"
#include "tools/stamp_command.h"
#include "tools/web_command.h"
#include "tools/web_site.h"

namespace {

using namespace tools;
using namespace authoring;
using namespace tools_test;

// One row of the table. The file called existing is planted in out/ before the command runs, so it
// has to be a path that command would write. The run function is called twice on the same
// directory, first without force and then with it.
struct ExistingCase {
  const char* label;
  const char* existing;  // in out/
  std::function<int(const TempDir&, bool force, std::ostream&, std::ostream&)> run;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExistingCase. Without it a failing case would be printed as raw bytes instead of its label.
void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.label; }

// Holds no state: each case builds its own directory inside the test body, so the cases cannot
// disturb one another.
class ExistingOutput : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingOutput, IsRefusedUntouchedAndReplacedWithForce) {
  const ExistingCase& c = GetParam();
  TempDir dir;
  // The inputs of all the commands are laid out for every case, and each row's function picks the
  // ones it needs.
  WriteBytes(dir.Path("template"), FakePlayerTemplate());
  WriteBytes(dir.Path("a.png"), FixturePng(1));
  WriteText(dir.Path("show.toml"), "name = \"M\"\n[[slides]]\nimage = \"a.png\"\n");
  const std::vector<uint8_t> show = authoring::BuildShowFile({FixtureEntry(1), FixtureEntry(2)});
  WriteBytes(dir.Path("S.exe"), show);
  std::filesystem::create_directories(dir.Path("web"));
  WriteText(dir.Path("web/") + kWebPlayerScript, "// js");
  WriteBytes(dir.Path("web/") + kWebPlayerWasm, FakePlayerTemplate());
  std::filesystem::create_directories(dir.Path("out"));
  // The show that stamp puts its player beside and web finds in its place.
  WriteBytes(dir.Path("out/S.exe"), show);
  // The refusal must spell this path the same way, so it is built once and used for planting, for
  // the expected message and for reading back.
  const std::string existing = dir.Path("out/") + c.existing;
  WriteText(existing, "keep");
  // Taken after the file is planted, so the list already holds it and S.exe. Any further name
  // after the refused run is an output that should not have been written.
  const std::vector<std::string> before = Listing(dir.Path("out"));

  std::ostringstream out, err;
  EXPECT_EQ(c.run(dir, false, out, err), kExitBadInput);
  const std::string refusal = "pictavo: " + existing + ": exists already; give --force to replace it\n";
  const std::string said = err.str();
  // Only the end is compared, so a command may say something else first. The size check comes
  // first because the subtraction is unsigned: a shorter message would wrap it to a huge position
  // and make compare throw.
  EXPECT_TRUE(said.size() >= refusal.size() && said.compare(said.size() - refusal.size(), refusal.size(), refusal) == 0)
      << said;
  EXPECT_EQ(ReadBytes(existing), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Listing(dir.Path("out")), before) << "a refused command wrote another output";
  // S.exe is an input to some cases and a bystander in the others; either way the refused run must
  // leave its bytes alone. The listing compares names only and would miss a rewrite.
  EXPECT_EQ(ReadBytes(dir.Path("out/S.exe")), show);

  // The second run starts from exactly what the refused one left, with fresh streams so that a
  // failure prints only its own messages.
  std::ostringstream forced_out, forced_err;
  EXPECT_EQ(c.run(dir, true, forced_out, forced_err), kExitOk) << forced_err.str();
  // The planted text is 4 bytes long, so a file left as it was gives 4 > 4 and fails, while real
  // output of any kind is longer.
  EXPECT_GT(ReadBytes(existing).size(), 4u) << "--force left the old file";
}

// The labels become part of the test names, so they must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingOutput,
    ::testing::Values(ExistingCase{"MakeThePlayer", "M",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     // The manifest names the show M, so the file in the way is
                                     // the player, out/M.
                                     return RunMake(d.Path("show.toml"), d.Path("out"), d.Path("template"), force, out,
                                                    err);
                                   }},
                      ExistingCase{"DemoTheShow", "GALVORN.exe",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     // Here the show is in the way and not the player. The listing
                                     // then proves that GALVORN was not written on its own.
                                     return RunDemo(d.Path("out"), d.Path("template"), force, out, err);
                                   }},
                      ExistingCase{"StampIntoADirectory", "S",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     // Given a directory, stamp names the player after the show
                                     // without its extension: S.exe gives out/S.
                                     return RunStamp(d.Path("S.exe"), d.Path("out"), std::nullopt, d.Path("template"),
                                                     force, out, err);
                                   }},
                      ExistingCase{"StampOntoAFile", "P",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     // out/P is already a plain file, so the path is taken as the
                                     // output itself and not as a directory to write into.
                                     return RunStamp(d.Path("S.exe"), d.Path("out/P"), std::nullopt, d.Path("template"),
                                                     force, out, err);
                                   }},
                      ExistingCase{"StampBesideTheShow", "S",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     // With no output given the player goes beside the show, which
                                     // is why this case reads the copy in out/ and not the one
                                     // above it.
                                     return RunStamp(d.Path("out/S.exe"), std::nullopt, std::nullopt,
                                                     d.Path("template"), force, out, err);
                                   }},
                      ExistingCase{"Sheet", "sheet.png",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     return RunSheet(d.Path("S.exe"), d.Path("out/sheet.png"), force, out, err);
                                   }},
                      ExistingCase{"ExtractTheManifest", "show.toml",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     // The planted file is the manifest, so a picture extracted
                                     // ahead of the refusal would show up in the listing.
                                     return RunExtract(d.Path("S.exe"), d.Path("out"), force, out, err);
                                   }},
                      ExistingCase{"WebThePage", "index.html",
                                   [](const TempDir& d, bool force, std::ostream& out, std::ostream& err) {
                                     WebRequest request;
                                     request.shows = {d.Path("out/S.exe")};
                                     request.dir = d.Path("out");
                                     request.web_player = d.Path("web");
                                     request.force = force;
                                     return RunWeb(request, out, err);
                                   }}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
