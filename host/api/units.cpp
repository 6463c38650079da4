// MDistance, MAngle and MTime: unit conversions, and the scene's user-interface units.

#include "host/scene.h"

#include <maya/MAngle.h>
#include <maya/MDistance.h>
#include <maya/MTime.h>

#include <cmath>

namespace {

// Centimetres in one of each unit.
double centimetresPer(MDistance::Unit unit)
{
    // Centimetres per unit. An unknown unit gives 0, which storeKnownUnit and convertedBySize
    // treat as invalid. For example, 2 feet in metres is 2 * 30.48 / 100 = 0.6096.
    switch (unit) {
    case MDistance::kInches: return 2.54;
    case MDistance::kFeet: return 30.48;
    case MDistance::kYards: return 91.44;
    case MDistance::kMiles: return 160934.4;
    case MDistance::kMillimeters: return 0.1;
    case MDistance::kCentimeters: return 1.0;
    case MDistance::kKilometers: return 100000.0;
    case MDistance::kMeters: return 100.0;
    default: return 0.0;
    }
}

// Radians per unit. An unknown angle unit gives 0, as in centimetresPer.
double radiansPer(MAngle::Unit unit)
{
    switch (unit) {
    case MAngle::kRadians: return 1.0;
    case MAngle::kDegrees: return M_PI / 180.0;
    case MAngle::kAngMinutes: return M_PI / 180.0 / 60.0;
    case MAngle::kAngSeconds: return M_PI / 180.0 / 3600.0;
    default: return 0.0;
    }
}

// The inverse of MTime::secondsPerUnit: how many of each unit fit in one second. An unknown unit
// gives 1, not 0. asUnits rejects unknown target units through secondsPerUnit first, and the
// constructors and setUnit shown here only ever store known units in unit_.
double unitsPerSecond(MTime::Unit unit)
{
    switch (unit) {
    case MTime::kHours: return 1.0 / 3600.0;
    case MTime::kMinutes: return 1.0 / 60.0;
    case MTime::kSeconds: return 1.0;
    case MTime::kMilliseconds: return 1000.0;
    case MTime::kGames: return 15.0;
    case MTime::kFilm: return 24.0;
    case MTime::kPALFrame: return 25.0;
    case MTime::kNTSCFrame: return 30.0;
    case MTime::kShowScan: return 48.0;
    case MTime::kPALField: return 50.0;
    case MTime::kNTSCField: return 60.0;
    default: return 1.0;
    }
}

// Stores a unit the conversions know (one with a factor); any other is an invalid parameter.
template <typename Unit>
MStatus storeKnownUnit(Unit& slot, Unit unit, double factor)
{
    // A zero factor is the unknown-unit mark from the lookup functions; the slot keeps its old
    // unit.
    if (factor == 0.0)
        return MStatus::kInvalidParameter;
    slot = unit;
    return MStatus::kSuccess;
}

// A value given in one unit, in another, by the size of each in a common base unit; an unknown
// unit (no size) is an invalid parameter and reads 0.
double convertedBySize(double value, double fromSize, double toSize, bool sameUnit, MStatus* ReturnStatus)
{
    // Both sizes are checked, since either the stored unit or the requested unit may be unknown.
    if (toSize == 0.0 || fromSize == 0.0) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0.0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // When the units are the same, the value is returned untouched, with no multiply-divide
    // rounding. For example, 3 inches in centimetres is 3 * 2.54 / 1 = 7.62.
    return sameUnit ? value : value * fromSize / toSize;
}

// The angle and time UI units are process-wide here. The linear UI unit lives on the current
// scene, so a fresh scene brings it back to centimetres.
MAngle::Unit angleUIUnit = MAngle::kDegrees;
MTime::Unit timeUIUnit = MTime::kFilm;

} // namespace

// ---- MDistance ----

MStatus MDistance::setUnit(Unit unit) { return storeKnownUnit(unit_, unit, centimetresPer(unit)); }

double MDistance::as(Unit unit, MStatus* ReturnStatus) const
{
    return convertedBySize(value_, centimetresPer(unit_), centimetresPer(unit), unit == unit_, ReturnStatus);
}

// LinearUnit is numbered as MDistance::Unit is, so the cast maps each unit to itself.
MDistance::Unit MDistance::uiUnit() { return static_cast<Unit>(host::currentScene().linearUnit); }

MStatus MDistance::setUIUnit(Unit unit)
{
    return storeKnownUnit(host::currentScene().linearUnit, static_cast<host::LinearUnit>(unit), centimetresPer(unit));
}

// Internal lengths are centimetres. With metres as the UI unit, an internal value of 250 reads
// 2.5.
double MDistance::internalToUI(double internalValue) { return MDistance(internalValue, kCentimeters).as(uiUnit()); }

double MDistance::uiToInternal(double uiValue) { return MDistance(uiValue, uiUnit()).as(kCentimeters); }

// ---- MAngle ----

MStatus MAngle::setUnit(Unit unit) { return storeKnownUnit(unit_, unit, radiansPer(unit)); }

double MAngle::as(Unit unit, MStatus* ReturnStatus) const
{
    return convertedBySize(value_, radiansPer(unit_), radiansPer(unit), unit == unit_, ReturnStatus);
}

MAngle::Unit MAngle::uiUnit() { return angleUIUnit; }

MStatus MAngle::setUIUnit(Unit unit) { return storeKnownUnit(angleUIUnit, unit, radiansPer(unit)); }

// Internal angles are radians. With degrees as the UI unit, pi reads 180.
double MAngle::internalToUI(double internalValue) { return MAngle(internalValue, kRadians).as(uiUnit()); }

double MAngle::uiToInternal(double uiValue) { return MAngle(uiValue, uiUnit()).as(kRadians); }

// ---- MTime ----

double MTime::secondsPerUnit(Unit unit)
{
    switch (unit) {
    case kHours: return 3600.0;
    case kMinutes: return 60.0;
    case kSeconds: return 1.0;
    case kMilliseconds: return 0.001;
    case kGames: return 1.0 / 15.0;
    case kFilm: return 1.0 / 24.0;
    case kPALFrame: return 1.0 / 25.0;
    case kNTSCFrame: return 1.0 / 30.0;
    case kShowScan: return 1.0 / 48.0;
    case kPALField: return 1.0 / 50.0;
    case kNTSCField: return 1.0 / 60.0;
    default: return 0.0;
    }
}

MTime::MTime() : unit_(uiUnit()) {}

// An unknown unit falls back to seconds and the number is kept as given, so unit_ always has a
// nonzero secondsPerUnit.
MTime::MTime(double value, Unit unit) : value_(value), unit_(secondsPerUnit(unit) > 0.0 ? unit : kSeconds) {}

MStatus MTime::setUnit(Unit unit) { return storeKnownUnit(unit_, unit, secondsPerUnit(unit)); }

double MTime::asUnits(Unit unit) const
{
    const double to = secondsPerUnit(unit);
    // An unknown target unit reads 0; there is no status to report it through.
    if (to == 0.0)
        return 0.0;
    if (unit == unit_)
        return value_;
    // Through units per second, so that whole frames convert exactly (24 film frames are 1 second).
    return value_ / unitsPerSecond(unit_) * unitsPerSecond(unit);
}

// The result keeps the left operand's unit and the right operand is converted into it. For
// example, 24 film frames + 1 second gives 48 film frames.
MTime MTime::operator+(const MTime& o) const { return MTime(value_ + o.asUnits(unit_), unit_); }
MTime MTime::operator-(const MTime& o) const { return MTime(value_ - o.asUnits(unit_), unit_); }
// Both sides are compared in seconds, so equal durations in different units compare equal only
// when their converted doubles match exactly.
bool MTime::operator==(const MTime& o) const { return asUnits(kSeconds) == o.asUnits(kSeconds); }
bool MTime::operator<(const MTime& o) const { return asUnits(kSeconds) < o.asUnits(kSeconds); }

MTime::Unit MTime::uiUnit() { return timeUIUnit; }

MStatus MTime::setUIUnit(Unit unit) { return storeKnownUnit(timeUIUnit, unit, secondsPerUnit(unit)); }
