#pragma once

#include "model/animation.h"
#include "model/bound.h"
#include "model/material.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/options.h"
#include "model/skin.h"
#include "model/transform.h"
