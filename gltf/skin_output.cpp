#include <glm/gtc/type_ptr.hpp>

#include "gltf/accessor_creation.h"
#include "gltf/object_register.h"
#include "gltf/write_error.h"
#include "model/node.h"
#include "model/skin.h"

namespace ovo::gltf {

std::shared_ptr<Skin> ObjectRegister::addSkin(const std::shared_ptr<ovo::Skin>& sceneSkin) {
    auto skin = std::make_shared<Skin>();
    skin->name = sceneSkin->name;
    skin->index = static_cast<int>(skins.size());

    for (size_t i = 0; i < sceneSkin->joints.size(); ++i) {
        const auto& sceneJoint = sceneSkin->joints[i];
        const std::string path = sceneJoint ? sceneJoint->getPath() : std::string();
        auto it = nodesByName.find(path);
        if (it == nodesByName.end()) {
            // JOINTS_0 and the inverse bind matrices count joints by position, so a joint cannot be
            // dropped without corrupting the skin.
            throw WriteError("Joint \"" + path + "\" of skin \"" + sceneSkin->name +
                             "\" is not in the exported node tree.");
        }
        auto joint = std::make_shared<Joint>();
        joint->index = static_cast<int>(i);
        joint->node = it->second;
        joint->skin = skin;
        it->second->joint = joint;
        skin->joints.push_back(joint);
    }

    std::vector<float> matrices;
    matrices.reserve(sceneSkin->inverseBindMatrices.size() * 16);
    for (const auto& m : sceneSkin->inverseBindMatrices) {
        const float* values = glm::value_ptr(m);
        matrices.insert(matrices.end(), values, values + 16);
    }
    skin->attributes["inverseBindMatrices"] =
        createAccessor(*this, matrices, AccessorLayout{"MAT4", kComponentFloat, 16, kTargetNone}, false);

    skins.push_back(skin);
    return skin;
}

}  // namespace ovo::gltf
