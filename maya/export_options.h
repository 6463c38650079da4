#pragma once

#include <string>

class MString;
namespace ovo {
class Options;
}

// The Creative Commons licences page: the registered default and the fallback address of
// "vrm_license_other_license_url".
inline constexpr const char* kCreativeCommonsLicensesUrl = "https://creativecommons.org/licenses/";

// Every setting one export stores, starting at the values the writer uses when the options
// string leaves a key out.
struct ExportSettings {
    int recalcNormals = 0;
    int outputOnefile = 1;
    int outputGlb = 0;
    int makePreloadTexture = 0;
    int outputBuffer = 1;
    int convertTextureFormat = 0;
    int transformSpace = 1;
    int freezeSkinnedMeshTransform = 1;
    int outputAnimations = 1;
    int outputInvisibleNodes = 0;
    std::string generatorName;
    int vrmExport = 0;
    std::string vrmProductTitle = "notitle";
    std::string vrmProductVersion = "1.00";
    std::string vrmProductAuthor = "unknown";
    std::string vrmProductContactInformation;
    std::string vrmProductReference;
    int vrmLicenseAllowedUserName = 2;
    int vrmLicenseViolentUsage = 1;
    int vrmLicenseSexualUsage = 1;
    int vrmLicenseCommercialUsage = 1;
    std::string vrmLicenseOtherPermissionUrl;
    std::string vrmLicenseLicenseType = "CC_BY";
    std::string vrmLicenseOtherLicenseUrl;
};

struct LicenseType {
    const char* displayName;  // as the options dialog gives it
    const char* id;           // as the document stores it
};

// The licence names "vrm_license_license_type" accepts, in lookup order.
extern const LicenseType licenseTypeTable[9];

// The id of a licence display name (exact comparison); "CC_BY" for a name not in the table.
std::string licenseIdOfDisplayName(const std::string& displayName);

// The settings of one export of the given output kind: writer defaults, then the pieces of
// the options string ("key=value;..."), then the values the kind fixes and the licence address
// fallback. generatorName is the value stored before, kept unless the options give another.
ExportSettings parseExportOptions(const MString& options, int kind, const std::string& generatorName);

// Store every setting (24 keys) into the settings store.
void storeExportSettings(const ExportSettings& settings, ovo::Options& store);
