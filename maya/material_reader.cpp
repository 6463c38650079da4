/*
 * Reads one shading group into a material for the exporter. createMaterial starts from an opaque
 * white base colour, takes the shaders feeding "aiSurfaceShader" or else "surfaceShader", and
 * hands each one to the Lambert, Phong E or standard-surface reader whose test it passes; a later
 * reader overwrites the keys an earlier one set. Colour inputs go through readColorOrTexture,
 * which gives either the plug's own value or a texture built by readFileTexture, and normal maps
 * come from readBumpTexture. The standard-surface reader walks a static lobe table to copy each
 * listed attribute under an "ai_" key before it derives the common base colour, metallic,
 * roughness and emission keys.
 */
#include "maya/material_reader.h"

#include <iostream>
#include <map>
#include <utility>
#include <vector>

#include <maya/MFn.h>
#include <maya/MFnLambertShader.h>
#include <maya/MFnPhongEShader.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MStatus.h>

namespace {

// The plugs that feed the given plug (it as destination only).
MPlugArray sourcesOf(const MPlug& plug)
{
    MPlugArray sources;
    plug.connectedTo(sources, true, false);
    return sources;
}

bool findPlug(const MFnDependencyNode& node, const MString& name, MPlug& plug)
{
    MStatus status;
    plug = node.findPlug(name, true, &status);
    // A plug counts as found only when the lookup reports success and the plug is not null; every
    // reader below falls back to its default otherwise.
    return status == MStatus::kSuccess && !plug.isNull();
}

// Reads without a status test, as the standard surface and file texture are read: a node that
// lacks the attribute gives 0 (false), the value a missing plug reads as.
float readFloat(const MFnDependencyNode& node, const MString& name)
{
    MPlug plug;
    return findPlug(node, name, plug) ? plug.asFloat() : 0.0f;
}

int readInt(const MFnDependencyNode& node, const MString& name)
{
    MPlug plug;
    return findPlug(node, name, plug) ? plug.asInt() : 0;
}

bool readBool(const MFnDependencyNode& node, const MString& name)
{
    MPlug plug;
    return findPlug(node, name, plug) ? plug.asBool() : false;
}

std::string readString(const MFnDependencyNode& node, const MString& name)
{
    MPlug plug;
    if (!findPlug(node, name, plug)) return std::string();
    MString value;
    plug.getValue(value);
    return value.asChar();
}

// Maya writes project-relative names as "<root>//<relative path>"; the part after the first "//"
// is the name the texture is known by.
std::string stripProjectRoot(const std::string& fileName)
{
    // For example "proj//tex/a.png" gives "tex/a.png"; a name without "//" is returned whole.
    const size_t mark = fileName.find("//");
    return mark == std::string::npos ? fileName : fileName.substr(mark + 2);
}

std::shared_ptr<ovo::Texture> readFileTexture(const MFnDependencyNode& file)
{
    auto texture = std::make_shared<ovo::Texture>();
    texture->uri = stripProjectRoot(readString(file, "fileTextureName"));
    // Any non-zero filter value becomes 1 and zero stays 0, and the minifying and magnifying
    // filters always take the same value.
    const int filter = readInt(file, "filter") != 0 ? 1 : 0;
    texture->minFilter = filter;
    texture->magFilter = filter;
    texture->repeat = glm::vec2(readFloat(file, "repeatU"), readFloat(file, "repeatV"));
    texture->offset = glm::vec2(readFloat(file, "offsetU"), readFloat(file, "offsetV"));
    // The mapping is inverted: a set wrap flag gives 0, and a clear or missing one gives 1.
    texture->wrapU = readBool(file, "wrapU") ? 0 : 1;
    texture->wrapV = readBool(file, "wrapV") ? 0 : 1;
    const int tilingMode = readInt(file, "uvTilingMode");
    // Mode 3 makes the texture a UDIM set named by the computed pattern and mode 0 is a single
    // file; any other mode is reported, but the texture is still returned as a single file.
    if (tilingMode == 3) {
        texture->isUdim = true;
        texture->udimPattern = readString(file, "computedFileTextureNamePattern");
    } else if (tilingMode != 0) {
        std::cerr << "Error: Not support texture tiling mode.\n";
    }
    return texture;
}

std::shared_ptr<ovo::Texture> makeNormalTexture(const MString& fileName)
{
    // Only the uri is set, and it is taken as given without the project-root stripping, so
    // filters, repeat, offset and wrap keep the texture's default-constructed values.
    auto texture = std::make_shared<ovo::Texture>();
    texture->uri = fileName.asChar();
    return texture;
}

// Stores "<name>.R", "<name>.G" and "<name>.B": the colour scaled by its weight.
void setWeightedColor(ovo::Material& material, const std::string& name, const MColor& color, float weight = 1.0f)
{
    material.setFloat(name + ".R", color.r * weight);
    material.setFloat(name + ".G", color.g * weight);
    material.setFloat(name + ".B", color.b * weight);
}

void readLambert(ovo::Material& material, const MObject& shaderObject)
{
    MFnLambertShader shader(shaderObject);
    material.name = shader.name().asChar();
    // These are fixed values: a Lambert is written as non-metallic and fully rough, whatever its
    // attributes hold.
    material.setFloat("metallicFactor", 0.0f);
    material.setFloat("roughnessFactor", 1.0f);

    std::shared_ptr<ovo::Texture> texture;
    MColor color;
    if (readColorOrTexture(shader, "color", texture, color)) {
        if (texture) {
            material.setTexture("BaseColor", texture);
        } else {
            setWeightedColor(material, "BaseColor", color);
            material.setFloat("BaseColor.A", color.a);
        }
    }
    // This replaces any alpha set above with one minus the red channel read from "transparencyR"
    // and its siblings: transparency 0.25 gives alpha 0.75, and a missing plug reads 0, so alpha
    // 1.
    material.setFloat("BaseColor.A", 1.0f - readColorAttribute(shader, "transparency").r);

    MString bumpFile;
    if (readBumpTexture(shader, bumpFile) && bumpFile.length() > 0)
        material.setTexture("Normal", makeNormalTexture(bumpFile));
}

void readPhongE(ovo::Material& material, const MObject& shaderObject)
{
    MFnPhongEShader shader(shaderObject);
    // Roughness stays 0 when the node has no "roughness" plug, and metallic is always 0.5 for this
    // shader.
    float roughness = 0.0f;
    MPlug plug;
    if (findPlug(shader, "roughness", plug)) plug.getValue(roughness);
    material.setFloat("metallicFactor", 0.5f);
    material.setFloat("roughnessFactor", roughness);
}

bool isStandardSurface(const MFnDependencyNode& node)
{
    // The node is recognised by its attributes rather than its type: all five must exist, and a
    // single missing one rejects it.
    for (const char* attribute : {"baseColor", "metalness", "normalCamera", "specularRoughness", "emissionColor"}) {
        if (!node.hasAttribute(attribute)) return false;
    }
    return true;
}

// One lobe of the standard surface: weight names the attribute written as "ai_<name>Weight", the
// float and integer attributes are copied as they are, and the colour attributes may bring a
// texture.
struct SurfaceLobe {
    const char* name;
    const char* weight;
    std::vector<const char*> floats;
    std::vector<const char*> integers;
    std::vector<const char*> colors;
};

const std::vector<SurfaceLobe>& standardSurfaceLobes()
{
    // Built on first use and shared by every later call.
    static const std::vector<SurfaceLobe> lobes = {
        {"base", "base", {"baseColorR", "baseColorG", "baseColorB", "diffuseRoughness", "metalness"}, {}, {"baseColor"}},
        {"specular", "specular",
         {"specularColorR", "specularColorG", "specularColorB", "specularRoughness", "specularIOR", "specularRotation",
          "specularAnisotropy"},
         {}, {"specularColor"}},
        {"transmission", "transmission",
         {"transmissionColorR", "transmissionColorG", "transmissionColorB", "transmissionDepth", "transmissionScatterR",
          "transmissionScatterG", "transmissionScatterB", "transmissionScatterAnisotropy", "transmissionExtraRoughness",
          "transmissionDispersion"},
         {"transmissionAovs"}, {"transmissionColor", "transmissionScatter"}},
        {"subsurface", "subsurface",
         {"subsurfaceColorR", "subsurfaceColorG", "subsurfaceColorB", "subsurfaceRadiusR", "subsurfaceRadiusG",
          "subsurfaceRadiusB", "subsurfaceScale", "subsurfaceAnisotropy"},
         {"subsurfaceType"}, {"subsurfaceColor", "subsurfaceRadius"}},
        {"coat", "coat",
         {"coatColorR", "coatColorG", "coatColorB", "coatRoughness", "coatIOR", "coatNormalX", "coatNormalY",
          "coatNormalZ"},
         {}, {"coatColor"}},
        {"emission", "emission", {"emissionColorR", "emissionColorG", "emissionColorB"}, {}, {"emissionColor"}},
    };
    return lobes;
}

}  // namespace

MColor readColorAttribute(const MFnDependencyNode& shader, const std::string& attribute)
{
    float components[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const char* suffixes[4] = {"R", "G", "B", "A"};
    for (int i = 0; i < 4; ++i) {
        MPlug plug;
        if (findPlug(shader, MString((attribute + suffixes[i]).c_str()), plug)) plug.getValue(components[i]);
    }
    return MColor(components[0], components[1], components[2], components[3]);
}

bool readColorOrTexture(const MFnDependencyNode& shader, const MString& attribute,
                        std::shared_ptr<ovo::Texture>& texture, MColor& color)
{
    // White is set first, so every false return leaves the colour white.
    color = MColor(1.0f, 1.0f, 1.0f, 1.0f);
    MPlug plug;
    if (!findPlug(shader, attribute, plug)) return false;

    const MPlugArray sources = sourcesOf(plug);
    // An unconnected attribute gives its first three child plugs as the colour, with alpha forced
    // to 1.
    if (sources.length() == 0) {
        float r = color.r, g = color.g, b = color.b;
        plug.child(0).getValue(r);
        plug.child(1).getValue(g);
        plug.child(2).getValue(b);
        color = MColor(r, g, b, 1.0f);
        return true;
    }

    const MObject sourceNode = sources[0].node();
    // Only the first source is examined; a source of any other kind returns false with no texture
    // and a white colour.
    if (sourceNode.apiType() != MFn::kFileTexture) return false;
    MFnDependencyNode file(sourceNode);
    MPlug fileName;
    if (!findPlug(file, "fileTextureName", fileName)) return false;
    texture = readFileTexture(file);
    // A textured attribute always reports white, so a caller that scales the colour gets the plain
    // weight as the factor.
    color = MColor(1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}

bool readBumpTexture(const MFnDependencyNode& shader, MString& fileName)
{
    // Cleared first, so every false return leaves an empty name.
    fileName = "";
    MPlug normalCamera;
    if (!findPlug(shader, "normalCamera", normalCamera)) return false;
    const MPlugArray sources = sourcesOf(normalCamera);
    if (sources.length() == 0) return false;

    MObject fileNode = sources[0].node();
    // At most one bump node is followed: its "bumpValue" must be fed directly by a file texture,
    // or no name is given.
    if (fileNode.apiType() == MFn::kBump) {
        MFnDependencyNode bump(fileNode);
        MPlug bumpValue;
        if (!findPlug(bump, "bumpValue", bumpValue)) return false;
        const MPlugArray bumpSources = sourcesOf(bumpValue);
        if (bumpSources.length() == 0) return false;
        fileNode = bumpSources[0].node();
        if (fileNode.apiType() != MFn::kFileTexture) return false;
    } else if (fileNode.apiType() != MFn::kFileTexture) {
        return false;
    }

    MFnDependencyNode file(fileNode);
    MPlug name;
    if (!findPlug(file, "fileTextureName", name)) return false;
    // The name is taken raw, without the project-root stripping that readFileTexture applies.
    name.getValue(fileName);
    return true;
}

bool readStandardSurface(std::shared_ptr<ovo::Material> material, const MFnDependencyNode& shader)
{
    material->name = shader.name().asChar();

    // Each colour attribute is read once: its file texture is read (and its tiling mode
    // reported) once, and the common keys below use the same colour and record.
    std::map<std::string, std::pair<std::shared_ptr<ovo::Texture>, MColor>> colors;
    for (const SurfaceLobe& lobe : standardSurfaceLobes()) {
        // Keys take the lobe name, as "ai_specularWeight" read from the "specular" attribute; a
        // missing attribute writes 0.
        material->setFloat(std::string("ai_") + lobe.name + "Weight", readFloat(shader, lobe.weight));
        for (const char* attribute : lobe.floats)
            material->setFloat(std::string("ai_") + attribute, readFloat(shader, attribute));
        for (const char* attribute : lobe.integers)
            material->setInteger(std::string("ai_") + attribute, readInt(shader, attribute));
        for (const char* attribute : lobe.colors) {
            std::shared_ptr<ovo::Texture> texture;
            MColor color;
            // The return value is ignored: a colour that is neither read nor textured is stored as
            // white.
            readColorOrTexture(shader, attribute, texture, color);
            if (texture) material->setTexture(std::string("ai_") + attribute, texture);
            // Kept by attribute name for the common keys below; "baseColor" and "emissionColor"
            // are in the table, so their later lookups find entries.
            colors[attribute] = {texture, color};
        }
    }

    MString bumpFile;
    if (readBumpTexture(shader, bumpFile) && bumpFile.length() > 0)
        material->setTexture("Normal", makeNormalTexture(bumpFile));

    const auto& [baseTexture, baseColor] = colors["baseColor"];
    const float base = readFloat(shader, "base");
    // Example: baseColor (0.8, 0.5, 0.2) with base 0.5 gives BaseColor 0.4, 0.25, 0.1; a textured
    // base colour reads as white, so the factor is base in every channel.
    setWeightedColor(*material, "BaseColor", baseColor, base);
    // Transmission 0.3 gives alpha 0.7, replacing the 1 that createMaterial set.
    material->setFloat("BaseColor.A", 1.0f - readFloat(shader, "transmission"));
    // The same record as "ai_baseColor", so both slots name one output file.
    if (baseTexture) material->setTexture("BaseColor", baseTexture);

    material->setFloat("metallicFactor", readFloat(shader, "metalness"));
    material->setFloat("roughnessFactor", readFloat(shader, "specularRoughness"));

    const auto& [emissionTexture, emissionColor] = colors["emissionColor"];
    const float emission = readFloat(shader, "emission");
    // A missing or zero "emission" weight zeroes the emission colour even when a texture is set.
    setWeightedColor(*material, "Emission", emissionColor, emission);
    if (emissionTexture) material->setTexture("Emission", emissionTexture);
    return true;
}

std::shared_ptr<ovo::Material> createMaterial(const MObject& shadingGroup)
{
    auto material = std::make_shared<ovo::Material>();
    // These defaults stand for a group whose shaders give no base colour: opaque white.
    for (const char* key : {"BaseColor.R", "BaseColor.G", "BaseColor.B", "BaseColor.A"}) material->setFloat(key, 1.0f);

    MFnDependencyNode group(shadingGroup);
    MPlugArray shaders;
    MPlug plug;
    if (findPlug(group, "aiSurfaceShader", plug)) shaders = sourcesOf(plug);
    // The plain surface shader is read only when the "aiSurfaceShader" plug is missing or has
    // nothing connected.
    if (shaders.length() == 0 && findPlug(group, "surfaceShader", plug)) shaders = sourcesOf(plug);

    // Every connected shader is read in turn into the same material, so a later one overwrites the
    // keys of an earlier one.
    for (unsigned int i = 0; i < shaders.length(); ++i) {
        const MObject shaderObject = shaders[i].node();
        MFnDependencyNode shader(shaderObject);
        // The tests are separate, not exclusive: a node that passes several of them runs every
        // matching reader in this order, and the last one wins on shared keys.
        if (shaderObject.hasFn(MFn::kLambert)) readLambert(*material, shaderObject);
        if (shaderObject.hasFn(MFn::kPhongExplorer)) readPhongE(*material, shaderObject);
        // A Stingray PBS node (its "graph" attribute reads "stingray") has no mapping here: it
        // keeps what the material has, and only the standard-surface test below may still apply.
        if (isStandardSurface(shader)) readStandardSurface(material, shader);
    }
    return material;
}
