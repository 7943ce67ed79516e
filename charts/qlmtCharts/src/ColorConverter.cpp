/*
 * Packs colours into 32-bit numbers, takes them apart again and converts between RGB, HSB and
 * QColor. An RGB number holds red in its low byte, then green, then blue; an HSB number holds
 * brightness in its low byte, saturation above it and hue from bit 16 up. The conversions split
 * their input, compute in floating point and pack the result through the ToLong methods, which
 * clamp each part. toQColor also takes system colour numbers, which it looks up in the
 * application's palette.
 */
#include "qlmtCharts/ColorConverter.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace qlmtCharts {

namespace {

// Changes the caller's variable as well as returning it: the ToLong methods use the changed
// argument, the methods that read one part use the result.
std::int32_t ClampValue(std::int32_t& value, std::int32_t minimum, std::int32_t maximum)
{
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    return value;
}

std::int32_t roundEven(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

}  // namespace

std::string ColorConverter::RGBAsString(std::int32_t RGBValue) const
{
    std::int32_t r = 0, g = 0, b = 0;
    SplitRGB(RGBValue, r, g, b);
    return std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b);
}

std::string ColorConverter::HSBAsString(std::int32_t HSBValue) const
{
    std::int32_t h = 0, s = 0, b = 0;
    SplitHSB(HSBValue, h, s, b);
    return std::to_string(h) + ", " + std::to_string(s) + ", " + std::to_string(b);
}

std::int32_t ColorConverter::RGBToLong(std::int32_t Red, std::int32_t Green, std::int32_t Blue) const
{
    ClampValue(Red, 0, clMaxRed);
    ClampValue(Green, 0, clMaxGreen);
    ClampValue(Blue, 0, clMaxBlue);
    // For example 255, 128, 0 packs to 255 + 256 * 128 = 33023.
    return Red + 256 * Green + 65536 * Blue;
}

std::int32_t ColorConverter::HSBToLong(std::int32_t Hue, std::int32_t Saturation, std::int32_t Brightness) const
{
    ClampValue(Hue, 0, clMaxHue);
    ClampValue(Saturation, 0, clMaxSaturation);
    ClampValue(Brightness, 0, clMaxBrightness);
    return Hue * 65536 + Saturation * 256 + Brightness;
}

std::int32_t ColorConverter::Red(std::int32_t RGBValue) const { return RGBValue & 0xFF; }
std::int32_t ColorConverter::Green(std::int32_t RGBValue) const { return (RGBValue >> 8) & 0xFF; }
std::int32_t ColorConverter::Blue(std::int32_t RGBValue) const { return (RGBValue >> 16) & 0xFF; }

std::int32_t ColorConverter::Hue(std::int32_t HSBValue) const
{
    // Not masked to a byte, because a hue can exceed 255: magenta has 300. A negative number gives
    // zero or less here and ends as 0.
    std::int32_t h = HSBValue / 65536;  // truncated toward zero
    return ClampValue(h, 0, clMaxHue);
}

std::int32_t ColorConverter::Saturation(std::int32_t HSBValue) const
{
    std::int32_t s = (HSBValue >> 8) & 0xFF;
    return ClampValue(s, 0, clMaxSaturation);
}

std::int32_t ColorConverter::Brightness(std::int32_t HSBValue) const
{
    std::int32_t b = HSBValue & 0xFF;
    return ClampValue(b, 0, clMaxBrightness);
}

void ColorConverter::SplitRGB(std::int32_t RGBValue, std::int32_t& Red_, std::int32_t& Green_,
                              std::int32_t& Blue_) const
{
    Red_ = Red(RGBValue);
    Green_ = Green(RGBValue);
    Blue_ = Blue(RGBValue);
}

void ColorConverter::SplitHSB(std::int32_t HSBValue, std::int32_t& Hue_, std::int32_t& Saturation_,
                              std::int32_t& Brightness_) const
{
    Hue_ = Hue(HSBValue);
    Saturation_ = Saturation(HSBValue);
    Brightness_ = Brightness(HSBValue);
}

std::int32_t ColorConverter::HSBToRGB(std::int32_t HSBValue) const
{
    std::int32_t H = 0, S = 0, V = 0;
    SplitHSB(HSBValue, H, S, V);
    // Without saturation the hue has no effect, so the brightness alone is scaled to all three
    // channels: 50 gives 127.5, rounded to 128.
    if (S < 1) {
        const std::int32_t grey = roundEven(static_cast<double>(V * 255) / 100.0);
        return RGBToLong(grey, grey, grey);
    }
    const float h = static_cast<float>(H / 60.0);
    const float v = static_cast<float>(V / 100.0);
    const float s = static_cast<float>(S / 100.0);
    // The hue circle is cut into six sectors of 60 degrees; i is the sector and f the position
    // within it. Hue 90 gives h = 1.5, so i = 1 and f = 0.5; at full saturation and brightness
    // that makes q = 0.5 and p = 0, and the result is 128, 255, 0.
    const auto i = static_cast<std::int32_t>(std::floor(h));
    const float f = h - static_cast<float>(i);
    // p is the weakest channel; across a sector q falls from v to p while t rises from p to v.
    const float p = (1 - s) * v;
    const float q = (1 - s * f) * v;
    const float t = (1 - (1 - f) * s) * v;
    float r = 0, g = 0, b = 0;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    case 5: r = v, g = p, b = q; break;
    default: break;
    }
    const auto channel = [](float c) { return roundEven(static_cast<double>(c) * 255.0); };
    return RGBToLong(channel(r), channel(g), channel(b));
}

std::int32_t ColorConverter::RGBToHSB(std::int32_t RGBValue) const
{
    std::int32_t R = 0, G = 0, B = 0;
    SplitRGB(RGBValue, R, G, B);
    const std::int32_t M = std::max({R, G, B});
    const std::int32_t m = std::min({R, G, B});
    const std::int32_t d = M - m;
    const std::int32_t brightness = roundEven(M * 100.0 / 255.0);
    std::int32_t saturation = 0;
    std::int32_t hue = 0;
    // Black has no maximum to divide by and keeps saturation 0; a grey has d = 0 and keeps hue 0.
    if (M != 0) {
        saturation = roundEven(static_cast<double>(d) / M * 100.0);
        if (d != 0) {
            float r = 0;
            // The strongest channel sets the base of 0, 2 or 4 sectors, and the difference of the
            // other two moves it by at most one sector either way. On a tie red goes before green
            // and green before blue. For 255, 0, 128 the result is -128 / 255 * 60, rounded to
            // -30, which the wrap below turns into 330.
            if (M == R)
                r = static_cast<float>(static_cast<double>(G - B) / d);
            else if (M == G)
                r = static_cast<float>(static_cast<double>(B - R) / d + 2);
            else
                r = static_cast<float>(static_cast<double>(R - G) / d + 4);
            hue = roundEven(static_cast<double>(r) * 60.0);
            if (hue < 0) hue += 360;
        }
    }
    return HSBToLong(hue, saturation, brightness);
}

QColor toQColor(std::int32_t oleColour)
{
    const auto u = static_cast<std::uint32_t>(oleColour);
    // A top byte of 0x80 marks a system colour, whose low byte picks a palette role. The palette
    // is read at each call, so a changed palette shows at the next one. For other numbers the top
    // byte is ignored.
    if ((u & 0xFF000000u) == 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (u & 0xFFu) {
        case 5: return palette.color(QPalette::Base);                       // window background
        case 8: return palette.color(QPalette::Text);                       // window text
        case 15: return palette.color(QPalette::Button);                    // button face
        case 16: return palette.color(QPalette::Dark);                      // button shadow
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // grey text
        case 18: return palette.color(QPalette::ButtonText);
        case 20: return palette.color(QPalette::Light);
        default: return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF));
}

std::int32_t toOleColour(const QColor& colour)
{
    // The alpha is dropped, and a colour that came from the palette becomes a plain RGB number.
    return colour.red() + 256 * colour.green() + 65536 * colour.blue();
}

// Rounds up by flooring the negated value: 1.2 gives -floor(-1.2) = 2.
float Ceiling(float x) { return -std::floor(-x); }
float Floor(float x) { return std::floor(x); }

}  // namespace qlmtCharts
