// Scenes in the host layer and exports through an exporter of a chosen kind, in a scratch folder
// that also serves as the temporary folder, so that tests see every file an export leaves.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include <host/scene.h>
#include <host/services.h>
#include <maya/MFileObject.h>

#include "e2e_support.h"
#include "maya/translator.h"
#include "model/options.h"
#include "platform/imaging.h"

namespace tarnwick_test {

namespace fs = std::filesystem;

// Bit 0 of the corner index picks the sign of x, bit 1 of y and bit 2 of z, so corner 5 (binary
// 101) is (half, -half, half); with the default half of 0.5 the cube is one unit wide and centred
// on the origin.
inline host::MeshGeometry cubeGeometry(double half = 0.5)
{
    host::MeshGeometry g;
    for (int i = 0; i < 8; ++i)
        g.points.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    g.faceCounts = {4, 4, 4, 4, 4, 4};
    // Each run of four indices is one face, six faces for the six counts above; the first face, 0
    // 2 3 1, takes the four corners whose bit 2 is clear, which is the face at z = -half.
    g.faceConnects = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
    return g;
}

// A transform with a cube shape "<name>Shape" below it.
inline host::NodePtr addCube(const std::string& name, const host::NodePtr& parent = nullptr)
{
    host::NodePtr transform = host::createTransform(name, parent);
    // The shape is created under the transform, so tests find it again by the name "<name>Shape",
    // as the shading group assignments do.
    host::createMesh(name + "Shape", transform, cubeGeometry());
    return transform;
}

// A lambert shader and its shading group "<name>SG".
inline host::NodePtr addMaterial(const std::string& name)
{
    host::createNode("lambert", name);
    host::NodePtr group = host::createNode("shadingEngine", name + "SG");
    // The shading group is returned rather than the lambert because meshes are assigned to the
    // group; the connection is what ties the group to this shader.
    host::connect(name + ".outColor", name + "SG.surfaceShader");
    return group;
}

// Every file below a folder, relative to it, sorted.
// A PNG of the given size whose pixels differ, written with the platform's encoder (folders made).
inline void writeTestPng(const fs::path& file, int width, int height, int channels)
{
    ovo::platform::Image image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    // The size is widened to size_t before multiplying, and the pixels are interleaved, `channels`
    // bytes for each pixel.
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    // The formula gives neighbouring bytes different values; bytes 0, 1 and 7 get 0, 37 and 4 (259
    // + 1 = 260, masked to 4).
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF);
    ovo::platform::EncoderClsid png;
    // The loop keeps the last encoder whose type is image/png; if none matches, png keeps its
    // default value.
    for (const auto& encoder : ovo::platform::getImageEncoders())
        if (encoder.mimeType == u"image/png") png = encoder.clsid;
    fs::create_directories(file.parent_path());
    // Being a gtest assertion inside a void helper, a failure returns from this function only, not
    // from the calling test.
    ASSERT_TRUE(ovo::platform::saveImageFile(image, file.string(), png)) << file;
}

inline std::vector<std::string> filesBelow(const fs::path& folder)
{
    std::vector<std::string> files;
    // A missing folder yields an empty list instead of an exception, so a check passes for a
    // folder that an export removed.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.push_back(fs::relative(entry.path(), folder).generic_string() + (entry.is_directory() ? "/" : ""));
    std::sort(files.begin(), files.end());
    return files;
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::resetServices();
        host::resetScene();
        host::setMayaState(MGlobal::kBatch);
        std::shared_ptr<ovo::Options> store = ovo::Options::getGlobalOptions();
        store->setString("generator_name", "Tarnwick");
        store->setString("generator_version", "ver1.5.4");

        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        // A parameterised test's name holds '/', which would add a folder level to the path;
        // replacing it keeps root directly below the temporary directory.
        std::replace(name.begin(), name.end(), '/', '_');
        root = fs::temp_directory_path() / ("tarnwick-e1-" + std::to_string(::getpid()) + "-" + name);
        // Clears anything left by an earlier run with the same process id and test name.
        fs::remove_all(root);
        out = root / "out";
        temporary = root / "tmp";
        fs::create_directories(out);
        fs::create_directories(temporary);
        // TMPDIR is pointed at `temporary` so that whatever an export puts in the temporary folder
        // lands inside root; whether it was set, and its old value, are kept for TearDown.
        const char* before = std::getenv("TMPDIR");
        hadTmpdir = before != nullptr;
        if (before) savedTmpdir = before;
        ::setenv("TMPDIR", temporary.c_str(), 1);
    }

    void TearDown() override
    {
        // TMPDIR goes back to its old value, or is unset if it had none.
        if (hadTmpdir) ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
        else ::unsetenv("TMPDIR");
        // A failing test keeps its folder so its files can be looked at.
        if (!::testing::Test::HasFailure()) fs::remove_all(root);
        host::resetServices();
        host::resetScene();
    }

    MStatus exportScene(int kind, const std::string& fileName, const std::string& options = "",
                        MPxFileTranslator::FileAccessMode mode = MPxFileTranslator::kExportAccessMode)
    {
        glTFExporter exporter(kind);
        MFileObject file;
        file.setRawFullName(MString((out / fileName).string().c_str()));
        // Only the writer call is inside the capture, so `errors` holds what this one export
        // printed and each call replaces it.
        testing::internal::CaptureStderr();
        const MStatus status = exporter.writer(file, MString(options.c_str()), mode);
        errors = testing::internal::GetCapturedStderr();
        return status;
    }

    fs::path root, out, temporary;
    std::string errors;
    bool hadTmpdir = false;
    std::string savedTmpdir;
};

}  // namespace tarnwick_test
