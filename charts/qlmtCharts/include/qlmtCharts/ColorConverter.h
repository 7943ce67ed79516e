#pragma once
// Colours between the packed RGB value (red + 256 green + 65536 blue) and a
// packed hue-saturation-brightness value (hue * 65536 + saturation * 256 +
// brightness; hue 0..359 degrees, saturation and brightness 0..100 percent).
// Out-of-range components are clamped, never refused.

#include "qlm/Object.h"

#include <QColor>

#include <cstdint>
#include <string>

namespace qlmtCharts {

enum EColorConstants : std::int32_t {
    clMaxRed = 255,
    clMaxGreen = 255,
    clMaxBlue = 255,
    clMaxHue = 359,
    clMaxSaturation = 100,
    clMaxBrightness = 100,
};

class ColorConverter : public qlm::Object {
public:
    std::string RGBAsString(std::int32_t RGBValue) const;
    std::string HSBAsString(std::int32_t HSBValue) const;
    std::int32_t RGBToLong(std::int32_t Red, std::int32_t Green, std::int32_t Blue) const;
    std::int32_t HSBToLong(std::int32_t Hue, std::int32_t Saturation, std::int32_t Brightness) const;
    std::int32_t Red(std::int32_t RGBValue) const;
    std::int32_t Green(std::int32_t RGBValue) const;
    std::int32_t Blue(std::int32_t RGBValue) const;
    std::int32_t Hue(std::int32_t HSBValue) const;
    std::int32_t Saturation(std::int32_t HSBValue) const;
    std::int32_t Brightness(std::int32_t HSBValue) const;
    void SplitRGB(std::int32_t RGBValue, std::int32_t& Red, std::int32_t& Green, std::int32_t& Blue) const;
    void SplitHSB(std::int32_t HSBValue, std::int32_t& Hue, std::int32_t& Saturation,
                  std::int32_t& Brightness) const;
    std::int32_t HSBToRGB(std::int32_t HSBValue) const;
    std::int32_t RGBToHSB(std::int32_t RGBValue) const;
};

// System colour codes of OLE colours (0x80000000 | index).
inline constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000Fu);
inline constexpr std::int32_t kGrayText = static_cast<std::int32_t>(0x80000011u);
inline constexpr std::int32_t kWindowBackground = static_cast<std::int32_t>(0x80000005u);

// The colour an OLE colour stands for: an RGB value, or a system colour
// resolved through the application's palette.
QColor toQColor(std::int32_t oleColour);
// The OLE colour of a QColor (alpha dropped).
std::int32_t toOleColour(const QColor& colour);

// The smallest whole number not below x (-floor(-x)), and floor.
float Ceiling(float x);
float Floor(float x);

}  // namespace qlmtCharts
