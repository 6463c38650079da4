/*
 * Holds a length as a number plus the unit it is written in, and converts it through as(). The asX
 * helpers each call as() with their own unit and drop its status.
 */
#pragma once
#include <maya/MStatus.h>

// A length with its unit. The host keeps lengths internally in centimetres; the user-interface
// unit is a scene setting (MDistance::setUIUnit).
class MDistance {
public:
    // kInvalid and kLast are not lengths; the real units lie between them.
    enum Unit { kInvalid, kInches, kFeet, kYards, kMiles, kMillimeters, kCentimeters, kKilometers, kMeters, kLast };

    MDistance() = default;
    // A bare number is read as centimetres, the internal unit, so MDistance(2.54) and MDistance(1,
    // kInches) describe the same length.
    MDistance(double value, Unit unit = kCentimeters) : value_(value), unit_(unit) {}

    Unit unit() const { return unit_; }
    double value() const { return value_; }
    MStatus setUnit(Unit unit);
    MStatus setValue(double value) { value_ = value; return MStatus::kSuccess; }
    double as(Unit unit, MStatus* ReturnStatus = nullptr) const;
    double asInches() const { return as(kInches); }
    double asFeet() const { return as(kFeet); }
    double asYards() const { return as(kYards); }
    double asMiles() const { return as(kMiles); }
    double asMillimeters() const { return as(kMillimeters); }
    double asCentimeters() const { return as(kCentimeters); }
    double asKilometers() const { return as(kKilometers); }
    double asMeters() const { return as(kMeters); }

    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);
    // Fixed at centimetres whatever the scene's UI unit is.
    static Unit internalUnit() { return kCentimeters; }
    static double internalToUI(double internalValue);
    static double uiToInternal(double uiValue);

private:
    // A default-constructed MDistance is zero centimetres.
    double value_ = 0.0;
    Unit unit_ = kCentimeters;
};
