#pragma once
#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>

// Which plugs animation curves drive. A plug is animated when an animation curve's "output" feeds
// it directly.
class MAnimUtil {
public:
    static bool isAnimated(const MObject& node, bool checkParent = false, MStatus* ReturnStatus = nullptr);
    static bool isAnimated(const MDagPath& path, bool checkParent = false, MStatus* ReturnStatus = nullptr);
    static bool isAnimated(const MPlug& plug, bool checkParent = false, MStatus* ReturnStatus = nullptr);
    // The animated plugs of the node (with followHierarchy, also of every DAG node below it), in
    // attribute order. Returns true when at least one was found.
    static bool findAnimatedPlugs(const MDagPath& path, MPlugArray& plugs, bool followHierarchy = false,
                                  MStatus* ReturnStatus = nullptr);
    static bool findAnimatedPlugs(const MObject& node, MPlugArray& plugs, bool followHierarchy = false,
                                  MStatus* ReturnStatus = nullptr);
    // The curves that drive the plug (for a compound, its children's). True when there is one.
    static bool findAnimation(const MPlug& plug, MObjectArray& animation, MStatus* ReturnStatus = nullptr);
};
