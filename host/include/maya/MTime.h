#pragma once
#include <maya/MStatus.h>

// A point in time with its unit (frames at a rate, or clock units).
class MTime {
public:
    enum Unit {
        kInvalid,
        kHours,
        kMinutes,
        kSeconds,
        kMilliseconds,
        kGames,      // 15 frames per second
        kFilm,       // 24
        kPALFrame,   // 25
        kNTSCFrame,  // 30
        kShowScan,   // 48
        kPALField,   // 50
        kNTSCField,  // 60
        kLast
    };

    MTime();  // 0 in the user-interface unit
    MTime(double value, Unit unit = uiUnit());

    Unit unit() const { return unit_; }
    double value() const { return value_; }
    MStatus setUnit(Unit unit);
    MStatus setValue(double value) { value_ = value; return MStatus::kSuccess; }
    double as(Unit unit) const { return asUnits(unit); }
    double asUnits(Unit unit) const;

    MTime operator+(const MTime& o) const;
    MTime operator-(const MTime& o) const;
    bool operator==(const MTime& o) const;
    bool operator!=(const MTime& o) const { return !(*this == o); }
    bool operator<(const MTime& o) const;
    bool operator>(const MTime& o) const { return o < *this; }
    bool operator<=(const MTime& o) const { return !(o < *this); }
    bool operator>=(const MTime& o) const { return !(*this < o); }

    static Unit uiUnit();
    static MStatus setUIUnit(Unit unit);

    // Seconds in one of `unit`; 0 for kInvalid and kLast.
    static double secondsPerUnit(Unit unit);

private:
    double value_ = 0.0;
    Unit unit_ = kFilm;
};
