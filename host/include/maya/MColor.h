/*
 * An RGBA colour kept as four floats, with alpha 1 unless given; comparison and arithmetic treat
 * all four channels alike.
 */
#pragma once
#include <maya/MStatus.h>

class MColor {
public:
    enum MColorType { kRGB, kHSV, kCMY, kCMYK };

    MColor() = default;  // (0, 0, 0, 1)
    MColor(float r, float g, float b = 0.0f, float a = 1.0f) : r(r), g(g), b(b), a(a) {}
    explicit MColor(const float rgb[3]) : r(rgb[0]), g(rgb[1]), b(rgb[2]) {}

    // Indices 0, 1 and 2 give r, g and b, and any other index gives a.
    float operator[](unsigned int i) const { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    float& operator[](unsigned int i) { return i == 0 ? r : i == 1 ? g : i == 2 ? b : a; }
    bool operator==(const MColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const MColor& o) const { return !(*this == o); }
    // Alpha is scaled too, so MColor(1, 0.5, 0, 1) * 0.5 gives (0.5, 0.25, 0, 0.5).
    MColor operator*(float s) const { return MColor(r * s, g * s, b * s, a * s); }
    MColor operator+(const MColor& o) const { return MColor(r + o.r, g + o.g, b + o.b, a + o.a); }
    MStatus get(float out[4]) const { out[0] = r; out[1] = g; out[2] = b; out[3] = a; return MStatus::kSuccess; }

    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};
