// Textures and PNG files, fonts, markup and text layout, meshes, materials, matrices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

// Named for the process, so that two suites run at once never share a file.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

// The default tolerance is one step of an 8-bit channel. An alpha of 0.5 is stored as 127 or 128
// out of 255, about 0.002 off, and still passes.
bool Near(Color a, Color b, float eps = 1.0f / 255) {
    return std::abs(a.r - b.r) <= eps && std::abs(a.g - b.g) <= eps && std::abs(a.b - b.b) <= eps &&
           std::abs(a.a - b.a) <= eps;
}

}  // namespace

TEST(Texture, PngRoundTripKeepsPixelsAndRowOrder) {
    Texture t(3, 2);
    t.SetPixel(0, 0, {1, 0, 0, 1});     // bottom-left
    t.SetPixel(2, 1, {0, 0, 1, 0.5f});  // top-right
    t.SetPixel(5, 5, {0, 1, 0, 1});     // outside: ignored
    std::string path = TempPath("velmora_texture_roundtrip.png");
    ASSERT_TRUE(t.SavePng(path));
    auto back = Texture::LoadPng(path);
    ASSERT_FALSE(back->isPlaceholder);
    ASSERT_EQ(back->width(), 3);
    ASSERT_EQ(back->height(), 2);
    // Row 0 is the bottom of a texture, while a PNG file stores its top row first. If only one of
    // saving and loading turned the rows over, the red pixel would come back at (0, 1).
    EXPECT_TRUE(Near(back->GetPixel(0, 0), {1, 0, 0, 1}));
    EXPECT_TRUE(Near(back->GetPixel(2, 1), {0, 0, 1, 0.5f}));
    // A pixel that was never set stays fully transparent and must survive the trip as well.
    EXPECT_TRUE(Near(back->GetPixel(1, 0), Color::Clear()));
    std::remove(path.c_str());
}

TEST(Texture, MissingOrBrokenFileIsNamedOnceAndReplacedByAPlaceholder) {
    std::string broken = TempPath("velmora_not_a_png.png");
    if (FILE* f = std::fopen(broken.c_str(), "w")) {
        std::fputs("this is not a picture", f);
        std::fclose(f);
    }
    for (const std::string& path : {std::string("/nonexistent/velmora/skin.png"), broken}) {
        // A fresh capture for each path keeps the counts apart, so one error is expected for the
        // missing file and one for the unreadable one.
        LogCapture log;
        auto t = Texture::LoadPng(path);
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->isPlaceholder);
        EXPECT_EQ(log.Count(LogLevel::Error), 1);
        EXPECT_TRUE(log.Contains(LogLevel::Error, path));
        // Visibly wrong: magenta checks.
        EXPECT_TRUE(Near(t->GetPixel(0, 0), {1, 0, 1, 1}) || Near(t->GetPixel(2, 0), {1, 0, 1, 1}));
    }
    std::remove(broken.c_str());
}

TEST(Texture, GradientIsOneByTwoClampedAndBilinear) {
    auto g = Texture::Gradient({0, 0, 1, 1}, {1, 0, 0, 1});
    EXPECT_EQ(g->width(), 1);
    EXPECT_EQ(g->height(), 2);
    EXPECT_EQ(g->wrapMode, WrapMode::Clamp);
    EXPECT_EQ(g->filterMode, FilterMode::Bilinear);
    EXPECT_TRUE(Near(g->GetPixel(0, 0), {0, 0, 1, 1}));  // bottom row
    EXPECT_TRUE(Near(g->GetPixel(0, 1), {1, 0, 0, 1}));
    uint64_t before = g->version();
    // No pixel changed since the version was read, so Apply alone must raise it.
    g->Apply();
    EXPECT_GT(g->version(), before);
}

TEST(Font, DefaultFaceHasEveryLetterOfThePortugueseTexts) {
    auto font = Font::Default();
    ASSERT_FALSE(font->isPlaceholder()) << "DejaVu Sans (fonts-dejavu-core) is needed";
    const char32_t letters[] = U"áàâãéêíóôõúüçÁÀÂÃÉÊÍÓÔÕÚÜÇªº–—“”‘’…•♯€";
    // A U"" literal ends with a zero character, which stops the loop.
    for (const char32_t* c = letters; *c; ++c) {
        // The cast makes the message print the code point as a hexadecimal number instead of as a
        // character.
        EXPECT_TRUE(font->HasGlyph(*c)) << "U+" << std::hex << uint32_t(*c);
        EXPECT_GT(font->GetGlyph(*c).advance, 0);
    }
    // Accented capitals reach above plain ones: the atlas holds the marks.
    EXPECT_LT(font->GetGlyph(U'Á').y0, font->GetGlyph(U'A').y0);
}

TEST(Font, MissingFileGivesOneErrorAndVisibleBoxes) {
    LogCapture log;
    auto font = Font::Load("/nonexistent/velmora/font.ttf");
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->isPlaceholder());
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains("/nonexistent/velmora/font.ttf"));
    // A letter that the missing font cannot supply still gets a box with a real width and height,
    // so the text's place stays visible.
    const Glyph& g = font->GetGlyph(U'é');
    EXPECT_GT(g.x1 - g.x0, 0);
    EXPECT_GT(g.y1 - g.y0, 0);
    EXPECT_EQ(font->GetGlyph(U' ').x1 - font->GetGlyph(U' ').x0, 0);  // blanks stay blank
}

TEST(Markup, TagsColourAndStyleTheirTextAndMistakesShowAsWritten) {
    struct Case {
        const char* text;
        bool rich;
        const char* visible;           // the characters that remain, as UTF-8
        int colouredFrom, colouredTo;  // [from, to) of visible characters carrying a tag colour
        Color colour;
    };
    // The colour range counts the characters that remain, not those of the source. In the log's
    // form, " - warn " is 8 characters, so the blank and the newline after the closing tag are
    // uncoloured. Unknown tags, unknown colours, a closing tag without an opening one, and any tag
    // while rich is off must all stay in the text as written.
    const Case cases[] = {
        {"<color=red>ab</color>c", true, "abc", 0, 2, {1, 0, 0, 1}},
        {"<color= yellow> - warn </color> \n", true, " - warn  \n", 0, 8, {1, 1, 0, 1}},  // the on-screen log's form
        {"<color=#00FF0080>x</color>", true, "x", 0, 1, {0, 1, 0, 128 / 255.0f}},
        {"<color=\"aqua\">q</color>", true, "q", 0, 1, {0, 1, 1, 1}},
        {"a<foo>b", true, "a<foo>b", 0, 0, {}},
        {"</color>a", true, "</color>a", 0, 0, {}},
        {"<color=nocolour>a", true, "<color=nocolour>a", 0, 0, {}},
        {"<color=red>a", false, "<color=red>a", 0, 0, {}},
        {"a < b > c", true, "a < b > c", 0, 0, {}},
    };
    // One vector serves all the cases, so the size check also relies on ParseMarkup replacing what
    // the vector held before.
    std::vector<StyledChar> out;
    for (const Case& c : cases) {
        ParseMarkup(c.text, c.rich, out);
        std::vector<StyledChar> expected;
        // With rich off nothing is read as a tag, so this only decodes the UTF-8 into the
        // characters to compare with.
        ParseMarkup(c.visible, false, expected);
        ASSERT_EQ(out.size(), expected.size()) << c.text;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].codepoint, expected[i].codepoint) << c.text << " at " << i;
            bool coloured = int(i) >= c.colouredFrom && int(i) < c.colouredTo;
            EXPECT_EQ(out[i].hasColor, coloured) << c.text << " at " << i;
            if (coloured) {
                EXPECT_TRUE(Near(out[i].color, c.colour)) << c.text;
            }
        }
    }
}

TEST(Markup, NestingBoldSizeAndUtf8) {
    std::vector<StyledChar> out;
    // Six characters remain. N is bold, í is bold and blue, v is bold, blue and italic, e has size
    // 20, and l is plain again with size 0, which means that no size tag applies. The stray byte
    // must come last in the literal, because a hex escape would swallow any hex digit that
    // followed it.
    ParseMarkup("<b>N<color=blue>í<i>v</i></color></b><size=20>e</size>l\xff", true, out);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1].codepoint, U'í');
    EXPECT_TRUE(out[0].bold && !out[0].hasColor);
    EXPECT_TRUE(out[1].bold && out[1].hasColor && !out[1].italic);
    EXPECT_TRUE(out[2].italic && out[2].hasColor);
    EXPECT_FALSE(out[3].bold);
    EXPECT_EQ(out[3].size, 20);
    EXPECT_EQ(out[4].size, 0);
    EXPECT_EQ(out[5].codepoint, char32_t(0xFFFD));  // a stray byte shows as the replacement box
}

TEST(TextLayout, WrapsAtBlanksAlignsAndBreaksAtNewlines) {
    auto font = Font::Default();
    TextStyle style;
    style.fontSize = 20;
    style.alignment = TextAnchor::UpperLeft;
    TextLayout one;
    // The box is far wider than the text, so nothing wraps and the preferred width is that of the
    // whole line. The next layout gets three quarters of it, too narrow for all three words but
    // wide enough for two lines.
    one.Build(*font, nullptr, "Fácil Médio Difícil", style, 10000, 100);
    ASSERT_EQ(one.lineCount(), 1);
    float full = one.preferredWidth();

    TextLayout wrapped;
    wrapped.Build(*font, nullptr, "Fácil Médio Difícil", style, full * 0.75f, 100);
    EXPECT_EQ(wrapped.lineCount(), 2);
    EXPECT_LE(wrapped.preferredWidth(), full * 0.75f);

    TextLayout lines;
    lines.Build(*font, nullptr, "a\nb\nc", style, 1000, 100);
    EXPECT_EQ(lines.lineCount(), 3);

    // Centred text sits in the middle of its box, right-aligned text at its right edge.
    style.alignment = TextAnchor::MiddleCenter;
    TextLayout centred;
    centred.Build(*font, nullptr, "Hard", style, 400, 100);
    // Inside-out start values let the first glyph set all four sides.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const LaidGlyph& g : centred.glyphs()) {
        left = std::min(left, g.x0);
        right = std::max(right, g.x1);
        top = std::min(top, g.y0);
        bottom = std::max(bottom, g.y1);
    }
    EXPECT_NEAR((left + right) / 2, 200, 3);
    // The vertical tolerance is wider because "Hard" has no descender, so its letters sit a little
    // above the middle of their line.
    EXPECT_NEAR((top + bottom) / 2, 50, 6);
    style.alignment = TextAnchor::LowerRight;
    TextLayout right2;
    right2.Build(*font, nullptr, "Hard", style, 400, 100);
    // The last glyph is the d, whose right edge may stop a little short of the box because of the
    // blank space a font leaves beside a letter.
    EXPECT_NEAR(right2.glyphs().back().x1, 400, 3);
}

TEST(Meshes, ClosedShapesFaceOutwardAndThereAreEnoughNoteShapes) {
    auto shapes = meshes::NoteShapes();
    ASSERT_GE(shapes.size(), 4u);
    std::vector<std::shared_ptr<Mesh>> all = shapes;
    all.push_back(meshes::Sphere());
    all.push_back(meshes::Box({2, 1, 3}));
    all.push_back(meshes::CorridorLine(50, 0.2f));
    for (const auto& m : all) {
        ASSERT_FALSE(m->indices.empty()) << m->name;
        ASSERT_EQ(m->indices.size() % 3, 0u);
        Vec3 centre = m->bounds().Center();
        int inward = 0;
        for (size_t i = 0; i < m->indices.size(); i += 3) {
            Vec3 a = m->vertices[m->indices[i]].position, b = m->vertices[m->indices[i + 1]].position,
                 c = m->vertices[m->indices[i + 2]].position;
            // The normal follows from the order of the indices, so this tests the winding. Only
            // its sign against the direction from the centre matters, so it is not normalised. The
            // test suits shapes whose whole surface can be seen from their centre, which a ring's
            // cannot.
            Vec3 n = Vec3::Cross(b - a, c - a);
            Vec3 mid = (a + b + c) / 3.0f;
            // The torus' inner faces look towards the centre line of the ring, not away
            // from its middle; judge those against the tube's own centre.
            Vec3 ref = centre;
            // Flattening the point to z = 0 and scaling it to length 0.36 gives the nearest point
            // on the circle through the middle of the tube.
            if (m->name == "NoteRing") ref = Vec3{mid.x, mid.y, 0}.Normalized() * 0.36f;
            if (Vec3::Dot(n, mid - ref) < 0) ++inward;
        }
        EXPECT_EQ(inward, 0) << m->name;
    }
    // The limit is on the diagonal of the bounds. A unit cube has a diagonal of about 1.73, just
    // under 1.8.
    for (const auto& m : shapes) EXPECT_LE(m->bounds().Size().Length(), 1.8f) << m->name;  // about a unit across
    auto lane = meshes::LaneStrip(100, 2);
    Vec3 a = lane->vertices[lane->indices[0]].position, b = lane->vertices[lane->indices[1]].position,
         c = lane->vertices[lane->indices[2]].position;
    EXPECT_GT(Vec3::Cross(b - a, c - a).y, 0);  // faces up, towards a camera above the track
    EXPECT_NEAR(lane->bounds().Size().x, 100, 1e-4);
}

TEST(Material, PropertiesAndPerObjectCopies) {
    auto shared = std::make_shared<Material>("Lane");
    // A new material holds no properties, so each read returns a fallback: white for the colour,
    // null for the texture, and the caller's own value for GetColor.
    EXPECT_EQ(shared->color(), Color::White());  // absent reads white
    EXPECT_FALSE(shared->mainTexture());
    EXPECT_EQ(shared->GetColor(Material::kEmissionColor, Color::Clear()), Color::Clear());
    // color() and mainTexture() read the properties with these names, so setting them by name must
    // show through both.
    shared->SetColor("baseColor", {1, 0, 0, 1});
    auto tex = std::make_shared<Texture>(2, 2);
    shared->SetTexture("baseMap", tex);
    EXPECT_EQ(shared->mainTexture(), tex);
    // The clone starts with the same values but holds its own set, so changing its colour or
    // clearing its texture must leave the shared material as it was.
    auto copy = shared->Clone();
    copy->SetColor("baseColor", {0, 1, 0, 1});
    copy->SetTexture("baseMap", nullptr);
    EXPECT_EQ(shared->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(shared->mainTexture(), tex);
    EXPECT_FALSE(copy->mainTexture());
}

TEST(Mat4, PerspectiveViewPutsWhatIsAheadInTheMiddle) {
    // A camera at the origin looking along +x (turned 90 degrees about y).
    Mat4 view = Mat4::View({0, 0, 0}, Quat::Euler(0, 90, 0));
    Mat4 proj = Mat4::Perspective(60, 16.0f / 9, 0.3f, 1000);
    // The view matrix is applied first and the projection second. MultiplyPoint also divides by w,
    // so a visible point lands between -1 and 1 on each axis, depth included.
    Vec3 ahead = (proj * view).MultiplyPoint({10, 0, 0});
    EXPECT_NEAR(ahead.x, 0, 1e-5);
    EXPECT_NEAR(ahead.y, 0, 1e-5);
    EXPECT_GT(ahead.z, -1);
    EXPECT_LT(ahead.z, 1);
    // Layer 1 (+z) is the left lane for a camera looking down the track.
    EXPECT_LT((proj * view).MultiplyPoint({10, 0, 2.5f}).x, 0);
    EXPECT_GT((proj * view).MultiplyPoint({10, 3, 0}).y, 0);
    Mat4 m = Mat4::TRS({1, 2, 3}, Quat::Euler(10, 20, 30), {2, 2, 2});
    // Rotation, translation and scale are all present, so an inverse that mishandled one of them
    // would not multiply back to the identity.
    Mat4 id = m * m.Inverse();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id.m[i], Mat4::Identity().m[i], 1e-5);
}

TEST(GraphicsTier, SoftwareRenderersAreTheLowestTier) {
    struct Case {
        const char* name;
        int version;
        GraphicsTier tier;
    };
    // The renderer's name outranks its version: llvmpipe reports 45, far above the plain GPU's 33,
    // and still gets the lowest tier. For the other names the version decides, 46 giving Tier3 and
    // 33 giving Tier2.
    for (const Case& c :
         {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", 45, GraphicsTier::Tier1}, Case{"softpipe", 33, GraphicsTier::Tier1},
          Case{"Mesa Intel(R) UHD Graphics 620", 46, GraphicsTier::Tier3}, Case{"Some GPU", 33, GraphicsTier::Tier2}})
        EXPECT_EQ(Graphics::Classify(c.name, c.version), c.tier) << c.name;
}
