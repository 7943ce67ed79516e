// The colour converter's packing, clamping and conversions.
#include "qlmtCharts/ColorConverter.h"

#include <gtest/gtest.h>

using namespace qlmtCharts;

namespace {

struct Rgb {
    std::int32_t r, g, b;
};

// Unpacks a colour through the converter itself, so the tests can compare red, green and blue
// separately.
Rgb split(std::int32_t rgb)
{
    Rgb c{};
    ColorConverter().SplitRGB(rgb, c.r, c.g, c.b);
    return c;
}

}  // namespace

TEST(ColorConverter, PackingClampsEachComponent)
{
    const ColorConverter cc;
    // Red is the lowest byte: 255 + 0 * 256 + 128 * 65536 = 8388863, after 300 is cut to 255 and
    // -5 raised to 0.
    EXPECT_EQ(cc.RGBToLong(300, -5, 128), 8388863);
    // Hue sits above saturation and brightness: 359 * 65536 + 100 * 256 + 0 = 23553024.
    EXPECT_EQ(cc.HSBToLong(400, 150, -3), 23553024);
    // Unpacking clamps too: the fields hold 511, 255 and 255.
    EXPECT_EQ(cc.HSBAsString(33554431), "359, 100, 100");
    // A negative number gives hue 0, while its two low bytes, 255 each, are still cut to 100.
    EXPECT_EQ(cc.HSBAsString(-1), "0, 100, 100");
    EXPECT_EQ(cc.RGBAsString(255), "255, 0, 0");
    // The high bit, which marks a Windows system colour, is ignored: just the three low bytes are
    // split, and no system colour is looked up.
    const Rgb system = split(static_cast<std::int32_t>(0x8000000Fu));
    EXPECT_EQ(system.r, 15);
    EXPECT_EQ(system.g, 0);
    EXPECT_EQ(system.b, 0);
}

TEST(ColorConverter, HsbToRgbEdgeList)
{
    const ColorConverter cc;
    struct Case {
        std::int32_t h, s, v;
        Rgb rgb;
    };
    // For 200, 30, 80 the largest component is 0.8 * 255 = 204, the smallest 204 * 0.7 = 142.8,
    // and green lies between at 183.6.
    const Case cases[] = {
        {0, 0, 50, {128, 128, 128}},  // 127.5 rounds to the even 128
        {0, 0, 30, {76, 76, 76}},     // 76.5 rounds to the even 76
        {0, 0, 10, {26, 26, 26}},
        {60, 50, 50, {128, 128, 64}},
        {200, 30, 80, {143, 184, 204}},
        {359, 100, 100, {255, 0, 4}},
        {0, 100, 100, {255, 0, 0}},
        {120, 100, 100, {0, 255, 0}},
        {240, 100, 100, {0, 0, 255}},
        {0, 0, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgb got = split(cc.HSBToRGB(cc.HSBToLong(c.h, c.s, c.v)));
        EXPECT_EQ(got.r, c.rgb.r) << c.h << "," << c.s << "," << c.v;
        EXPECT_EQ(got.g, c.rgb.g) << c.h << "," << c.s << "," << c.v;
        EXPECT_EQ(got.b, c.rgb.b) << c.h << "," << c.s << "," << c.v;
    }
}

TEST(ColorConverter, RgbToHsbEdgeList)
{
    const ColorConverter cc;
    struct Case {
        Rgb rgb;
        std::int32_t h, s, v;
    };
    // For 10, 20, 30 the brightness is 30 / 255, or 12%, the saturation 20 / 30, or 67%, and the
    // hue 240 - 60 * 10 / 20 = 210.
    const Case cases[] = {
        {{255, 0, 0}, 0, 100, 100},  {{0, 255, 0}, 120, 100, 100}, {{0, 0, 255}, 240, 100, 100},
        {{10, 20, 30}, 210, 67, 12}, {{0, 0, 0}, 0, 0, 0},         {{255, 255, 255}, 0, 0, 100},
        {{255, 0, 1}, 0, 100, 100},  // a slightly negative ratio rounds to 0, not 360
    };
    for (const Case& c : cases) {
        const std::int32_t hsb = cc.RGBToHSB(cc.RGBToLong(c.rgb.r, c.rgb.g, c.rgb.b));
        EXPECT_EQ(cc.Hue(hsb), c.h) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_EQ(cc.Saturation(hsb), c.s) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
        EXPECT_EQ(cc.Brightness(hsb), c.v) << c.rgb.r << "," << c.rgb.g << "," << c.rgb.b;
    }
    // Pure red packs as 0 * 65536 + 100 * 256 + 100.
    EXPECT_EQ(cc.RGBToHSB(255), 25700);
}

TEST(ColorConverter, RoundingHelpers)
{
    EXPECT_EQ(Ceiling(2.0f), 2.0f);
    EXPECT_EQ(Ceiling(2.01f), 3.0f);
    // Rounds towards minus infinity; cutting off the fraction would give 0.
    EXPECT_EQ(Floor(-0.5f), -1.0f);
}
