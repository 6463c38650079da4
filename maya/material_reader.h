#pragma once

#include <memory>
#include <string>

#include <maya/MColor.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MObject.h>
#include <maya/MString.h>

#include "model/material.h"

// Reads the shading network behind one shading group into a material. Nothing here fails an
// export: a missing shader, plug or connection leaves the values at their defaults.

// A new material (never null) holding what the group's surface shader gives: its name, base
// colour and alpha, metallic and roughness factors, and the file textures behind its inputs.
std::shared_ptr<ovo::Material> createMaterial(const MObject& shadingGroup);

// The colour made of the float plugs attribute + "R", "G", "B", "A"; (0, 0, 0, 1) where one is missing.
MColor readColorAttribute(const MFnDependencyNode& shader, const std::string& attribute);

// The value of a colour attribute, or the file texture connected to it. True when the attribute
// gave either; texture is set only when a file texture feeds the attribute directly.
bool readColorOrTexture(const MFnDependencyNode& shader, const MString& attribute,
                        std::shared_ptr<ovo::Texture>& texture, MColor& color);

// The file name of the file texture behind "normalCamera", directly or through a 2D bump node.
bool readBumpTexture(const MFnDependencyNode& shader, MString& fileName);

// The standard surface's lobes under "ai_" keys, plus the common base colour, alpha, metallic,
// roughness and emission values and textures. Always true.
bool readStandardSurface(std::shared_ptr<ovo::Material> material, const MFnDependencyNode& shader);
