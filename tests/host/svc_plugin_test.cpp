// Registration through the plug-in function set, the translator base class, file objects and the
// output stream.
#include <gtest/gtest.h>

#include <maya/MFileObject.h>
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStreamUtils.h>

#include <iostream>
#include <sstream>

#include "host/services.h"
#include "row_names.h"

namespace {

// The reset empties the translator registry, so each test counts only its own registrations.
class Registration : public ::testing::Test {
protected:
    void SetUp() override { host::resetServices(); }
    void TearDown() override { host::resetServices(); }
};

// Overrides none of the base behaviour. Its creator counts calls, so a test can see that the
// registered creator function is what builds the translator.
class PlainTranslator : public MPxFileTranslator {
public:
    static int made;
    static void* creator()
    {
        ++made;
        return new PlainTranslator;
    }
};
int PlainTranslator::made = 0;

// Every argument of the long registerFileTranslator form is kept on the registry entry, and
// createTranslator builds through the stored creator. The caller owns and deletes the returned
// object.
TEST_F(Registration, RecordsEveryArgumentOfTheRegistration)
{
    MObject pluginObject;
    MFnPlugin plugin(pluginObject, "Vendor", "2.0", "Any");
    ASSERT_TRUE(plugin.registerFileTranslator("Plain Export", "none", PlainTranslator::creator, "PlainOptions",
                                              "a=1;b=2;", true, MFnPlugin::kDefaultDataLocation));
    ASSERT_EQ(host::registeredTranslators().size(), 1u);
    const host::RegisteredTranslator* entry = host::findTranslator("Plain Export");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pixmapName, "none");
    EXPECT_EQ(entry->optionsScriptName, "PlainOptions");
    EXPECT_EQ(entry->defaultOptionsString, "a=1;b=2;");
    EXPECT_TRUE(entry->requiresFullMel);
    EXPECT_EQ(plugin.vendor(), "Vendor");
    EXPECT_EQ(plugin.version(), "2.0");

    // The counter is static and shared by all tests, so it is zeroed here to count only the
    // createTranslator call.
    PlainTranslator::made = 0;
    MPxFileTranslator* translator = host::createTranslator(*entry);
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(PlainTranslator::made, 1);
    delete translator;
}

// A repeated name, an empty name and a null creator are each refused, and none of them adds a
// second entry.
TEST_F(Registration, RefusesRepeatsAndIncompleteRegistrations)
{
    MObject pluginObject;
    MFnPlugin plugin(pluginObject, "Vendor", "2.0");
    EXPECT_TRUE(plugin.registerFileTranslator("Plain Export", "none", PlainTranslator::creator));
    EXPECT_FALSE(plugin.registerFileTranslator("Plain Export", "none", PlainTranslator::creator));
    EXPECT_FALSE(plugin.registerFileTranslator("", "none", PlainTranslator::creator));
    EXPECT_FALSE(plugin.registerFileTranslator("No Creator", "none", nullptr));
    EXPECT_EQ(host::registeredTranslators().size(), 1u);
}

TEST_F(Registration, DeregistersOnlyWhatIsRegistered)
{
    MObject pluginObject;
    MFnPlugin loading(pluginObject, "Vendor", "2.0");
    loading.registerFileTranslator("Plain Export", "none", PlainTranslator::creator);

    // The unload side makes the function set with the defaults; the plug-in keeps its vendor.
    MFnPlugin unloading(pluginObject, "Unknown", "Unknown");
    // Both function sets are made on the same plug-in object, so the vendor given at load time
    // wins over the "Unknown" passed here.
    EXPECT_EQ(unloading.vendor(), "Vendor");
    EXPECT_FALSE(unloading.deregisterFileTranslator("Other Export"));
    EXPECT_TRUE(unloading.deregisterFileTranslator("Plain Export"));
    EXPECT_TRUE(host::registeredTranslators().empty());
    EXPECT_FALSE(unloading.deregisterFileTranslator("Plain Export"));
}

// The base class alone reads and writes nothing. Its filter matches every file, and identifyFile
// turns every file away.
TEST(TranslatorBase, AnswersAsTheHostsBaseClass)
{
    PlainTranslator translator;
    MFileObject file;
    file.setRawFullName("/tmp/a.any");
    EXPECT_FALSE(translator.reader(file, "", MPxFileTranslator::kImportAccessMode));
    EXPECT_FALSE(translator.writer(file, "", MPxFileTranslator::kExportAccessMode));
    EXPECT_FALSE(translator.haveReadMethod());
    EXPECT_FALSE(translator.haveWriteMethod());
    EXPECT_FALSE(translator.haveNamespaceSupport());
    EXPECT_FALSE(translator.haveReferenceMethod());
    EXPECT_TRUE(translator.allowMultipleFileOptimization());
    EXPECT_TRUE(translator.canBeOpened());
    EXPECT_EQ(translator.defaultExtension(), "");
    EXPECT_EQ(translator.filter(), "*.*");
    EXPECT_EQ(translator.identifyFile(file, nullptr, 0), MPxFileTranslator::kNotMyFileType);
}

// These values must match the host's enumeration numbers, so the modes cannot be renumbered.
TEST(TranslatorBase, AccessModesHaveTheHostsNumbers)
{
    EXPECT_EQ(MPxFileTranslator::kSaveAccessMode, 4);
    EXPECT_EQ(MPxFileTranslator::kExportAccessMode, 5);
    EXPECT_EQ(MPxFileTranslator::kExportActiveAccessMode, 6);
}

struct FileNameRow {
    const char* raw;
    const char* name;
    const char* path;
};

class FileObjectNames : public ::testing::TestWithParam<FileNameRow> {};

// The name starts after the last '/' or '\', and the path keeps that separator. The full, raw and
// expanded names all return the raw text unchanged, so "$HOME" is not expanded.
TEST_P(FileObjectNames, SplitsAtTheLastSeparator)
{
    MFileObject file;
    file.setRawFullName(GetParam().raw);
    EXPECT_EQ(file.name(), GetParam().name);
    EXPECT_EQ(file.path(), GetParam().path);
    EXPECT_EQ(file.fullName(), GetParam().raw);
    EXPECT_EQ(file.rawFullName(), GetParam().raw);
    EXPECT_EQ(file.expandedFullName(), GetParam().raw);
}

// With no separator the path is empty, and with a trailing separator the name is empty.
INSTANTIATE_TEST_SUITE_P(Names, FileObjectNames,
                         ::testing::Values(FileNameRow{"/out/avatar.vrm", "avatar.vrm", "/out/"},
                                           FileNameRow{"C:\\out\\scene.gltf", "scene.gltf", "C:\\out\\"},
                                           FileNameRow{"C:/out\\mixed/x.glb", "x.glb", "C:/out\\mixed/"},
                                           FileNameRow{"plain.vrm", "plain.vrm", ""},
                                           FileNameRow{"/out/folder/", "", "/out/folder/"},
                                           FileNameRow{"/out/$HOME.vrm", "$HOME.vrm", "/out/"}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, info.param.raw); });

// A relative name resolves against the current folder into an absolute path with ".." folded away:
// "sub/../out.vrm" becomes <current folder>/out.vrm. The expected leading '/' makes this a
// POSIX-path check.
TEST(FileObject, ResolvesARelativeNameFromTheCurrentFolder)
{
    MFileObject file;
    file.setRawFullName("sub/../out.vrm");
    const std::string resolved = file.resolvedFullName().asChar();
    ASSERT_FALSE(resolved.empty());
    EXPECT_EQ(resolved.front(), '/');
    EXPECT_EQ(resolved.substr(resolved.size() - 8), "/out.vrm");
    EXPECT_EQ(resolved.find(".."), std::string::npos);
    EXPECT_EQ(file.resolvedName(), "out.vrm");
}

// A path set without a trailing separator gets one when it is joined with the name, and a copied
// file object keeps the joined full name.
TEST(FileObject, SettingNameAndPathApartMakesTheFullName)
{
    MFileObject file;
    file.setRawPath("/out");
    file.setRawName("a.vrm");
    EXPECT_EQ(file.rawFullName(), "/out/a.vrm");
    MFileObject copy = file;
    EXPECT_EQ(copy.fullName(), "/out/a.vrm");
}

// Setting a stream sends the host's standard output there, and passing nullptr restores std::cout.
TEST_F(Registration, OutputStreamCanBeRedirected)
{
    std::ostringstream captured;
    host::setStdOutStream(&captured);
    MStreamUtils::stdOutStream() << "Banner ver1" << std::endl;
    EXPECT_EQ(captured.str(), "Banner ver1\n");
    host::setStdOutStream(nullptr);
    EXPECT_EQ(&MStreamUtils::stdOutStream(), &std::cout);
}

}  // namespace
