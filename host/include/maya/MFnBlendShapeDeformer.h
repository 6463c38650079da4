#pragma once
#include <maya/MFnDependencyNode.h>
#include <maya/MIntArray.h>
#include <maya/MObject.h>
#include <maya/MObjectArray.h>
#include <maya/MStatus.h>

// A blend shape. Base objects are the shapes it deforms (fed by its "outputGeometry"); the
// targets of weight index w on base b are the shapes feeding
// "inputTarget[b].inputTargetGroup[w].inputTargetItem[k].inputGeomTarget", in item order
// (k = 5000 + 1000 x the weight at which the shape is reached; 6000 the full target).
class MFnBlendShapeDeformer : public MFnDependencyNode {
public:
    MFnBlendShapeDeformer() = default;
    MFnBlendShapeDeformer(const MObject& object, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kBlendShape; }

    MStatus getBaseObjects(MObjectArray& objects) const;
    MStatus getTargets(const MObject& baseObject, int weightIndex, MObjectArray& targetObjects) const;
    unsigned int numWeights(MStatus* ReturnStatus = nullptr) const;
    // The existing "weight" elements, ascending.
    MStatus weightIndexList(MIntArray& indices) const;
    float weight(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    MStatus setWeight(unsigned int index, float weight);
    float envelope(MStatus* ReturnStatus = nullptr) const;
    MStatus setEnvelope(float envelope);
};
