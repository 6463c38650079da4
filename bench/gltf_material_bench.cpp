// The document's materials, textures and images for many materials that each have their own
// texture files: the cost per texture should stay the same as their number grows.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <picojson.h>

#include "gltf/material_json.h"
#include "gltf/object_register.h"
#include "model/material.h"
#include "model/node.h"

namespace {

void BM_BuildMaterialJson(benchmark::State& state) {
    auto root = std::make_shared<ovo::Node>();
    for (int i = 0; i < state.range(0); ++i) {
        auto material = std::make_shared<ovo::Material>();
        material->name = "material" + std::to_string(i);
        for (const char* slot : {"BaseColor", "Normal"}) {
            auto texture = std::make_shared<ovo::Texture>();
            texture->uri = "./" + material->name + slot + ".png";
            material->setTexture(slot, texture);
        }
        root->addMaterial(material);
    }
    for (auto _ : state) {
        ovo::gltf::ObjectRegister reg;
        picojson::value document{picojson::object()};
        ovo::gltf::buildMaterialJson(document, reg, root);
        benchmark::DoNotOptimize(document);
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_BuildMaterialJson)->RangeMultiplier(4)->Range(500, 8000)->Unit(benchmark::kMillisecond)->Complexity();
