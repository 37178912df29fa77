// The studio's builds from its cache of converted frames against make's own build of the same
// manifest from disk, through changes that keep, and changes that renew, the cached frames;
// the parts a preview plays; and the thumbnail of a slide.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "authoring/png_io.h"
#include "inspect/show_reader.h"
#include "tests/tools/picture_files.h"
#include "tests/tools/tools_fixture.h"
#include "tools/studio/studio_builds.h"
#include "tools/studio/studio_show.h"

namespace {

namespace fs = std::filesystem;
using namespace authoring;
using tools::studio::BuildFromCache;
using tools::studio::FrameCache;
using tools::studio::PreviewPart;

// Holds a build from the frame cache to byte equality with a build of the same manifest straight
// from disk. Show gives a six-slide manifest, Made builds it from the files in dir_, and Cached
// builds it through cache_, which lives as long as the test, so later calls meet the frames that
// earlier ones left there. Previews and thumbnails are checked against slides decoded out of the
// whole show. Tests edit the manifest or the files between calls to see whether the cache follows.
class StudioBuilds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes grow from 400x300 for p0.jpg to 880x420 for p3.jpg, so the four files differ in
    // shape as well as content.
    for (uint32_t i = 0; i < 4; ++i)
      tools_test::WriteBytes(
          dir_.Path("p" + std::to_string(i) + ".jpg"),
          tools_test::Encode(tools_test::DrawDisc(400 + 160 * i, 300 + 40 * i), tools_test::Encoding::Jpeg));
    tools_test::WriteBytes(dir_.Path("drawn.png"), tools_test::FixturePng(4));
  }

  // Slides in every kind of palette group: alone, a direct run, a shared palette with a drawn
  // member, and one file in two fits.
  Manifest Show() {
    // Sets the image alone; the other fields keep the manifest's defaults until the lines below
    // change them by index.
    auto slide = [](const char* image) {
      ManifestSlide s;
      s.image = image;
      return s;
    };
    Manifest m;
    m.name = "CACHE";
    m.slides = {slide("p0.jpg"), slide("p1.jpg"),    slide("p2.jpg"),
                slide("p3.jpg"), slide("drawn.png"), slide("p0.jpg")};
    // The flag sits on the slide that is left: slide 2 then comes in by a direct change and plays
    // in the palette of slide 1. The indices in this block count from 0, and tests rely on them,
    // so a slide put in or moved here shifts their cases too.
    m.slides[1].direct = true;
    m.slides[3].shared_palette = "x";
    m.slides[4].shared_palette = "x";
    m.slides[5].fit = picture::Fit::Cover;
    m.slides[5].gravity = picture::Gravity::Top;
    m.slides[2].dither = false;
    return m;
  }

  // An expectation, not an assertion, because gtest's fatal assertions need a void function; after
  // a failure the show is returned as it stands.
  std::vector<uint8_t> Made(const Manifest& m) {
    std::vector<std::string> inputs;
    std::vector<uint8_t> show;
    std::string error;
    EXPECT_TRUE(BuildShow(m, DiskFiles(dir_.path, &inputs), &show, &error)) << error;
    return show;
  }
  // With the default part the whole show is built, so the result can be compared with Made byte
  // for byte.
  std::vector<uint8_t> Cached(const Manifest& m, PreviewPart part = {}) {
    std::vector<uint8_t> show;
    std::string error;
    EXPECT_TRUE(BuildFromCache(&cache_, m, dir_.path, part, &show, &error)) << error;
    return show;
  }

  // Declared before cache_ so that it is destroyed after it: a conversion the cache still waits
  // for ends while the folder object lives.
  test_support::TempDir dir_{"studio-builds"};
  FrameCache cache_;
};

TEST_F(StudioBuilds, TheCachedBuildIsMakesBuildThroughEveryKindOfChange) {
  Manifest m = Show();
  EXPECT_EQ(Cached(m), Made(m));
  struct Change {
    const char* what;
    std::function<void(Manifest*)> change;
  };
  // The changes add up, since each works on the manifest the one before left. After "a shared
  // palette left", for example, slide 3 is alone in "x", and the swap then moves it to the front.
  // Reordering the entries changes what each of them tests.
  const Change changes[] = {
      {"a duration and effects",
       [](Manifest* s) {
         s->slides[0].duration = 7.25;
         s->slides[2].in_effect = 1;
         s->slides[2].out_effect = 6;
       }},
      {"a fit", [](Manifest* s) { s->slides[2].fit = picture::Fit::Stretch; }},
      {"a dither", [](Manifest* s) { s->slides[3].dither = false; }},
      {"a direct run broken", [](Manifest* s) { s->slides[1].direct = false; }},
      {"a direct run made", [](Manifest* s) { s->slides[4].direct = true; }},
      {"a shared palette left", [](Manifest* s) { s->slides[4].shared_palette.clear(); }},
      {"the order", [](Manifest* s) { std::swap(s->slides[0], s->slides[3]); }},
      {"a slide removed", [](Manifest* s) { s->slides.erase(s->slides.begin() + 2); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.change(&m);
    EXPECT_EQ(Cached(m), Made(m));
  }
}

TEST_F(StudioBuilds, APictureChangedOnDiskIsConvertedAgain) {
  const Manifest m = Show();
  // Fills the cache with the old p2.jpg first; without this call no stale frame could be there to
  // be wrongly reused.
  const std::vector<uint8_t> before = Cached(m);
  tools_test::WriteBytes(dir_.Path("p2.jpg"),
                         tools_test::Encode(tools_test::DrawDisc(300, 500, true), tools_test::Encoding::Jpeg));
  const std::vector<uint8_t> after = Made(m);
  // Proves that the new picture alters the show, as otherwise a cache that kept the old frame
  // would pass as well.
  ASSERT_NE(after, before);
  EXPECT_EQ(Cached(m), after);
}

TEST_F(StudioBuilds, APreviewPlaysItsSlidesInThePalettesOfTheWholeShow) {
  const Manifest m = Show();
  const std::vector<uint8_t> whole = Made(m);
  const inspect::ShowInspection full = inspect::InspectShow(whole);
  struct Case {
    PreviewPart part;
    std::vector<int> slides;  // from 0
  };
  // Each part is {from, change}, with -1 for the one not used. From 2 plays slides 2 to 5; change
  // 1 plays slide 1 and the one after it; change 5 leaves the last slide, so it wraps round to
  // slide 0.
  const Case cases[] = {{{2, -1}, {2, 3, 4, 5}}, {{-1, 1}, {1, 2}}, {{-1, 5}, {5, 0}}, {{0, -1}, {0, 1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.part.from) + ", change " + std::to_string(c.part.change));
    const std::vector<uint8_t> part = Cached(m, c.part);
    const inspect::ShowInspection shown = inspect::InspectShow(part);
    ASSERT_EQ(shown.slides.size(), c.slides.size());
    for (size_t j = 0; j < c.slides.size(); ++j) {
      const inspect::SlideInfo& a = shown.slides[j];
      const inspect::SlideInfo& b = full.slides[size_t(c.slides[j])];
      // The palette must be that of the whole show even where the slides it is shared with are not
      // in the part, as when change 1 plays slide 2 without the rest.
      EXPECT_EQ(std::memcmp(&a.record.Palette, &b.record.Palette, sizeof a.record.Palette), 0) << j;
      EXPECT_EQ(inspect::DecodeSlide(part, a), inspect::DecodeSlide(whole, b)) << j;
      EXPECT_EQ(a.record.DirectFlag, b.record.DirectFlag);
      const double duration = Real6ToDouble(a.record.Duration);
      // In the preview of a change the first slide is held for kChangePreviewSeconds instead of
      // its own duration; the second slide, and those of a part given by from, keep theirs.
      EXPECT_EQ(duration,
                c.part.change >= 0 && j == 0 ? tools::studio::kChangePreviewSeconds : Real6ToDouble(b.record.Duration));
    }
  }
  std::vector<uint8_t> show;
  std::string error;
  // Six slides have indices 0 to 5, so 6 is the first beyond the end; the message counts from 1
  // and calls it slide 7.
  EXPECT_FALSE(BuildFromCache(&cache_, m, dir_.path, {6, -1}, &show, &error));
  EXPECT_NE(error.find("no slide 7"), std::string::npos) << error;
}

TEST_F(StudioBuilds, AThumbnailIsTheSlideAtFourToThreeInThePaletteItPlaysIn) {
  // Two drawn slides of their own palettes, the second coming in by a direct change.
  tools_test::WriteBytes(dir_.Path("drawn2.png"), tools_test::FixturePng(5));
  Manifest m = Show();
  m.slides[4].direct = true;
  m.slides[4].shared_palette.clear();
  // The copy pushes the Cover slide from index 5 to 6 and makes seven slides. It is taken after
  // slide 4 got its flags, so its own direct flag has to be cleared below.
  m.slides.insert(m.slides.begin() + 5, m.slides[4]);
  m.slides[5].image = "drawn2.png";
  m.slides[5].direct = false;
  const std::vector<uint8_t> whole = Made(m);
  const inspect::ShowInspection full = inspect::InspectShow(whole);
  // The index counts from 0 and the value from 1: the slide at index 5 plays in the palette of the
  // fifth slide, which is index 4. This makes sure the case of a borrowed palette is really there.
  ASSERT_EQ(full.playing_palette_of[5], 5);
  for (int slide : {0, 4, 5, 6}) {
    SCOPED_TRACE(slide);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(tools::studio::Thumbnail(&cache_, m, dir_.path, slide, &png, &error)) << error;
    IndexedImage image;
    ASSERT_EQ(DecodeIndexedPng(png, &image, &error), PngReadStatus::Ok) << error;
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    const inspect::SlideInfo& info = full.slides[size_t(slide)];
    // The pixels come from the slide itself but the colours from the slide whose palette is
    // playing, hence the two records.
    const inspect::SlideInfo& playing = full.slides[size_t(full.playing_palette_of[size_t(slide)] - 1)];
    const IndexedImage expected = ImageOfFrame(inspect::DecodeSlide(whole, info).data(), playing.record.Palette.levels);
    EXPECT_EQ(image.palette, expected.palette);
    // The 200 rows of the frame are stretched to 240, so row y shows frame row y * 200 / 240
    // rounded down: 5 gives 4, 6 gives 5, 119 gives 99 and 239 gives 199. The division must come
    // before the multiplication by 320, or the offset would fall inside a row.
    for (uint32_t y : {0u, 5u, 6u, 119u, 239u})
      EXPECT_TRUE(std::equal(image.indices.begin() + y * 320, image.indices.begin() + (y + 1) * 320,
                             expected.indices.begin() + y * 200 / 240 * 320))
          << "row " << y;
  }
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_FALSE(tools::studio::Thumbnail(&cache_, m, dir_.path, 7, &png, &error));
}

TEST_F(StudioBuilds, RequestsAtOnceShareTheConversionsAndAllGetMakesBuild) {
  const Manifest m = Show();
  const std::vector<uint8_t> made = Made(m);
  // Sized before the threads start, so each request writes to an element of its own and no vector
  // is reallocated under it.
  std::vector<std::vector<uint8_t>> shows(8), thumbnails(m.slides.size());
  std::vector<std::thread> requests;
  for (size_t i = 0; i < shows.size(); ++i)
    requests.emplace_back([&, i] {
      // The threads assert nothing; a request that fails shows up after the joins, when its result
      // is compared.
      std::string error;
      BuildFromCache(&cache_, m, dir_.path, {}, &shows[i], &error);
    });
  for (size_t i = 0; i < thumbnails.size(); ++i)
    requests.emplace_back([&, i] {
      std::string error;
      tools::studio::Thumbnail(&cache_, m, dir_.path, int(i), &thumbnails[i], &error);
    });
  for (std::thread& t : requests) t.join();
  for (const std::vector<uint8_t>& show : shows) EXPECT_EQ(show, made);
  for (size_t i = 0; i < thumbnails.size(); ++i) {
    std::vector<uint8_t> alone;
    std::string error;
    // An empty cache for each slide gives a thumbnail that owes nothing to the requests run
    // together.
    FrameCache fresh;
    ASSERT_TRUE(tools::studio::Thumbnail(&fresh, m, dir_.path, int(i), &alone, &error)) << error;
    EXPECT_EQ(thumbnails[i], alone) << i;
  }
}

TEST_F(StudioBuilds, PicturesWarmedAsTheyArriveGiveMakesBuild) {
  const Manifest m = Show();
  // Each picture warmed alone with the defaults, as an upload is, while the build asks for all.
  for (const char* image : {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"}) {
    // The show uses p0.jpg a second time with Cover and p2.jpg with dither off, so the build must
    // not take the frames warmed here for those slides.
    Manifest alone;
    alone.name = "PICTURE";
    alone.slides.emplace_back();
    alone.slides[0].image = image;
    cache_.Warm(alone, dir_.path);
  }
  EXPECT_EQ(Cached(m), Made(m));
  // A cache taken down while it warms waits for the conversion rather than leave it running.
  auto passing = std::make_unique<FrameCache>();
  passing->Warm(m, dir_.path);
  // Destroyed right after Warm, with nothing to compare: the destructor has to return and the test
  // to end normally.
  passing.reset();
}

TEST_F(StudioBuilds, AFailedConversionNamesTheSlideOfTheWholeShow) {
  Manifest m = Show();
  m.slides[4].image = "missing.png";
  // Gives the image field a line in the manifest, which the error is to quote.
  m.slides[4].lines["image"] = 40;
  std::vector<uint8_t> show;
  std::string error;
  EXPECT_FALSE(BuildFromCache(&cache_, m, dir_.path, {}, &show, &error));
  // rfind from position 0 tests for a prefix. Index 4 is told as slide 5, its place in the show.
  EXPECT_EQ(error.rfind("show.toml:40: slide 5, field \"image\": ", 0), 0u) << error;
}

}  // namespace
