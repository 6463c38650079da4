/*
 * Keeps an angle's number together with the unit it was given, with no conversion when it is
 * built; as() and the static UI-unit helpers turn it into other units, and the internal unit is
 * always radians.
 */
#pragma once
#include <maya/MStatus.h>

// An angle with its unit; the internal unit is radians.
class MAngle {
public:
    enum Unit { kInvalid, kRadians, kDegrees, kAngMinutes, kAngSeconds, kLast };

    MAngle() = default;
    MAngle(double value, Unit unit = kRadians) : value_(value), unit_(unit) {}

    Unit unit() const { return unit_; }
    double value() const { return value_; }
    MStatus setUnit(Unit unit);
    // Replaces only the number and keeps the unit, so MAngle(90, kDegrees) after setValue(1) holds
    // 1 degree.
    MStatus setValue(double value) { value_ = value; return MStatus::kSuccess; }
    double as(Unit unit, MStatus* ReturnStatus = nullptr) const;
    double asRadians() const { return as(kRadians); }
    double asDegrees() const { return as(kDegrees); }

    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);
    static Unit internalUnit() { return kRadians; }
    static double internalToUI(double internalValue);
    static double uiToInternal(double uiValue);

private:
    double value_ = 0.0;
    Unit unit_ = kRadians;
};
