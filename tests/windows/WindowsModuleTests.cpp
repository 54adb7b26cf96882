// What only the Windows module has, checked from the DLL as Windows loads it: the PE export and
// import tables, the version resource and the manifest, the IDs in the Windows GUID byte layout,
// the COM values of the result codes and an editor inside an HWND. Its audio must stay within a
// few float steps of the Linux module's render of the same input: the two C runtimes' powf, sinf,
// cosf and tanhf round differently.

#include "ModuleRender.h"
#include "Vst3Host.h"

#include <pluginterfaces/gui/iplugview.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
    using Bytes = std::vector<unsigned char>;

    // Copies size raw bytes, so IDs and resource values can be compared byte for byte with
    // EXPECT_EQ.
    Bytes bytesOf (const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        return { p, p + size };
    }

    // Each char becomes one wchar_t unchanged; the version API below takes a wide path.
    std::wstring widen (const std::string& text) { return { text.begin(), text.end() }; }

    // Loads the module anew for each test. A failed load stops that test and reports the loader's
    // error.
    class WindowsModule : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            std::string error;
            module = vst3host::Module::load (vst3host::bundleBinaryPath(), error);
            ASSERT_NE (module, nullptr) << error;
        }

        // A module handle is the image's base address, so image() lets the tests read the loaded
        // PE headers and tables directly.
        HMODULE handle() const { return static_cast<HMODULE> (module->handle()); }
        const unsigned char* image() const { return reinterpret_cast<const unsigned char*> (module->handle()); }

        // Follows e_lfanew from the DOS header to the 64-bit NT headers and returns the requested
        // data-directory entry; index is one of the IMAGE_DIRECTORY_ENTRY constants.
        const IMAGE_DATA_DIRECTORY& directory (int index) const
        {
            const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (image());
            const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (image() + dos->e_lfanew);
            return nt->OptionalHeader.DataDirectory[index];
        }

        // Relative virtual addresses point into the mapped image, so adding one to the base gives
        // the structure as it sits in memory.
        template <class T>
        const T* at (DWORD rva) const { return reinterpret_cast<const T*> (image() + rva); }

        std::unique_ptr<vst3host::Module> module;
    };
}

//==============================================================================
TEST_F (WindowsModule, IsA64BitDllExportingOnlyTheThreeEntryPointsInAlphabeticalOrder)
{
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (image());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (image() + dos->e_lfanew);
    // The machine type must be x86-64 and the DLL flag must be set.
    EXPECT_EQ (nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_NE (nt->FileHeader.Characteristics & IMAGE_FILE_DLL, 0);

    const auto& dir = directory (IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE (dir.VirtualAddress, 0u);
    const auto* exports = at<IMAGE_EXPORT_DIRECTORY> (dir.VirtualAddress);

    // The export directory's own Name field records the module's file name.
    EXPECT_STREQ (at<char> (exports->Name), "Brelvatik.vst3");
    EXPECT_EQ (exports->Base, 1u);
    // Exactly three functions and three names, so there are no exports reachable only by ordinal.
    ASSERT_EQ (exports->NumberOfFunctions, 3u);
    ASSERT_EQ (exports->NumberOfNames, 3u);

    const auto* names = at<DWORD> (exports->AddressOfNames);
    const auto* ordinals = at<WORD> (exports->AddressOfNameOrdinals);
    const char* expected[] = { "ExitDll", "GetPluginFactory", "InitDll" };

    // Names are stored sorted. With Base 1, the name at position i must map to ordinal i + 1, so
    // ordinals 1 to 3 follow the alphabetical order of the names.
    for (WORD i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (at<char> (names[i]), expected[i]);
        EXPECT_EQ (ordinals[i] + exports->Base, i + 1u) << expected[i];
        // The name and the ordinal lead to the same function.
        EXPECT_EQ (GetProcAddress (handle(), expected[i]),
                   GetProcAddress (handle(), MAKEINTRESOURCEA (i + 1)));
    }

    using BoolFunction = bool (*)();
    auto initDll = reinterpret_cast<BoolFunction> (module->symbol ("InitDll"));
    auto exitDll = reinterpret_cast<BoolFunction> (module->symbol ("ExitDll"));
    ASSERT_TRUE (initDll != nullptr && exitDll != nullptr);
    // Each is called once, and both must report success.
    EXPECT_TRUE (initDll());
    EXPECT_TRUE (exitDll());
}

// Walks the import table of the mapped image and checks where the loader actually found each
// imported DLL.
TEST_F (WindowsModule, ImportsOnlyDllsOfTheSystemDirectory)
{
    // Anything else (the MinGW runtime's libstdc++-6, libgcc_s_seh-1 or libwinpthread-1, say)
    // would be missing on a user's machine.
    wchar_t systemDir[MAX_PATH] {};
    // A return of 0 means failure, which would leave the prefix used below empty.
    ASSERT_GT (GetSystemDirectoryW (systemDir, MAX_PATH), 0u);
    const std::wstring system = std::wstring (systemDir) + L"\\";

    const auto& dir = directory (IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE (dir.VirtualAddress, 0u);
    std::vector<std::string> imported;

    // The array of import descriptors ends with an entry whose Name is 0.
    for (const auto* d = at<IMAGE_IMPORT_DESCRIPTOR> (dir.VirtualAddress); d->Name != 0; ++d)
    {
        const std::string name = at<char> (d->Name);
        imported.push_back (name);

        // The loader has already mapped every import of the module, so GetModuleHandleA finds each
        // one by name and yields the path it came from.
        const auto loaded = GetModuleHandleA (name.c_str());
        ASSERT_NE (loaded, nullptr) << name;
        wchar_t path[MAX_PATH] {};
        GetModuleFileNameW (loaded, path, MAX_PATH);
        // Compares only the system-directory prefix, without regard to case, as Windows treats
        // paths.
        EXPECT_EQ (_wcsnicmp (path, system.c_str(), system.size()), 0) << name << " is not a system DLL";
    }

    // The name is matched exactly, including its case.
    EXPECT_NE (std::find (imported.begin(), imported.end(), "KERNEL32.dll"), imported.end());
}

//==============================================================================
namespace
{
    // One node of a VS_VERSIONINFO tree: length, value length, type, key, value, children.
    struct VersionNode
    {
        std::wstring key;
        WORD type = 0;
        Bytes value;
        std::vector<VersionNode> children;

        // Reads the value as UTF-16 text (wchar_t is two bytes on Windows) and cuts it at the
        // first NUL, which text values end with.
        std::wstring text() const
        {
            std::wstring s (reinterpret_cast<const wchar_t*> (value.data()), value.size() / sizeof (wchar_t));
            return s.substr (0, s.find (L'\0'));
        }
    };

    // Rounds up to the next multiple of 4: 38 becomes 40, and 40 stays 40.
    size_t align4 (size_t offset) { return (offset + 3) & ~size_t { 3 }; }

    // Offsets count from the start of the resource, which is 4-byte aligned, as every node is.
    bool parseNode (const unsigned char* base, size_t offset, size_t end, VersionNode& node)
    {
        // The header's three WORDs must fit before any of them is read.
        if (offset + 6 > end)
            return false;

        WORD length, valueLength;
        std::memcpy (&length, base + offset, 2);
        std::memcpy (&valueLength, base + offset + 2, 2);
        std::memcpy (&node.type, base + offset + 4, 2);
        const auto nodeEnd = offset + length;

        // A length below 6 is refused. This also keeps the children loop below moving forward on
        // every pass.
        if (length < 6 || nodeEnd > end)
            return false;

        auto p = offset + 6;

        // The key is a NUL-terminated UTF-16 string that follows the header. Reading stops at the
        // terminator or at the node's end.
        for (wchar_t c; p + 2 <= nodeEnd; p += 2)
        {
            std::memcpy (&c, base + p, 2);

            if (c == 0)
                break;

            node.key += c;
        }

        // Steps over the terminator and pads to 4 bytes. For the root key VS_VERSION_INFO, its 15
        // characters run from offset 6 to 36, the terminator ends at 38, and the value starts at
        // 40.
        p = align4 (p + 2);
        // Text nodes (type 1) give their value length in UTF-16 characters and binary nodes in
        // bytes; the root's 52-byte fixed file info is binary.
        const size_t valueBytes = node.type == 1 ? valueLength * 2u : valueLength;

        if (p + valueBytes > nodeEnd)
            return false;

        node.value.assign (base + p, base + p + valueBytes);
        p = align4 (p + valueBytes);

        // parseNode does not return how much it consumed, so each child's length is read again
        // from its header to reach the next child, padded to 4 bytes.
        while (p < nodeEnd)
        {
            VersionNode child;

            if (! parseNode (base, p, nodeEnd, child))
                return false;

            WORD childLength;
            std::memcpy (&childLength, base + p, 2);
            node.children.push_back (std::move (child));
            p = align4 (p + childLength);
        }

        return true;
    }

    // A numeric type is stored as its ID. A named type is stored as all ones, which no numeric ID
    // matches and which sorts last. Returning TRUE keeps the enumeration going.
    BOOL CALLBACK collectType (HMODULE, LPWSTR type, LONG_PTR list)
    {
        if (IS_INTRESOURCE (type))
            reinterpret_cast<std::vector<ULONG_PTR>*> (list)->push_back (reinterpret_cast<ULONG_PTR> (type));
        else
            reinterpret_cast<std::vector<ULONG_PTR>*> (list)->push_back (~ULONG_PTR { 0 });

        return TRUE;
    }

    // Records names the same way collectType records types.
    BOOL CALLBACK collectName (HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list)
    {
        reinterpret_cast<std::vector<ULONG_PTR>*> (list)->push_back (IS_INTRESOURCE (name) ? reinterpret_cast<ULONG_PTR> (name) : ~ULONG_PTR { 0 });
        return TRUE;
    }

    BOOL CALLBACK collectLanguage (HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list)
    {
        reinterpret_cast<std::vector<ULONG_PTR>*> (list)->push_back (language);
        return TRUE;
    }

    // Comes to 0x0409, the language the Translation entry below also carries.
    constexpr WORD englishUS = MAKELANGID (LANG_ENGLISH, SUBLANG_ENGLISH_US);

    // Returns the resource's raw bytes, as many as SizeofResource reports, so no terminator is
    // needed. Returns an empty string if there is no such resource in that language.
    std::string resourceText (HMODULE module, LPCWSTR type, LPCWSTR name, WORD language)
    {
        auto* info = FindResourceExW (module, type, name, language);

        if (info == nullptr)
            return {};

        // LockResource yields a pointer into the mapped image; nothing here is unlocked or freed.
        const auto* data = static_cast<const char*> (LockResource (LoadResource (module, info)));
        return { data, data + SizeofResource (module, info) };
    }
}

TEST_F (WindowsModule, HoldsOnlyTheVersionResourceAndTheManifestBothInEnglishUS)
{
    std::vector<ULONG_PTR> types;
    // The callbacks fill the vector through the LONG_PTR they receive. Sorting makes the check
    // independent of enumeration order.
    EnumResourceTypesW (handle(), collectType, reinterpret_cast<LONG_PTR> (&types));
    std::sort (types.begin(), types.end());
    EXPECT_EQ (types, (std::vector<ULONG_PTR> { 16 /* RT_VERSION */, 24 /* RT_MANIFEST */ }));

    // The version info must be resource 1 and the manifest resource 2, and each type may hold only
    // that one name in only the English US language.
    for (const auto& [type, id] : { std::pair<ULONG_PTR, ULONG_PTR> { 16, 1 }, { 24, 2 } })
    {
        std::vector<ULONG_PTR> names, languages;
        EnumResourceNamesW (handle(), MAKEINTRESOURCEW (type), collectName, reinterpret_cast<LONG_PTR> (&names));
        EXPECT_EQ (names, std::vector<ULONG_PTR> { id }) << "resource type " << type;
        EnumResourceLanguagesW (handle(), MAKEINTRESOURCEW (type), MAKEINTRESOURCEW (id), collectLanguage,
                                reinterpret_cast<LONG_PTR> (&languages));
        EXPECT_EQ (languages, std::vector<ULONG_PTR> { englishUS }) << "resource type " << type;
    }
}

TEST_F (WindowsModule, VersionResourceReadsAsWindowsReadsIt)
{
    // Goes through the file-based version API rather than the mapped image, so this checks what
    // Windows reports for the file on disk.
    const auto path = widen (vst3host::bundleBinaryPath());
    DWORD ignored = 0;
    const auto size = GetFileVersionInfoSizeW (path.c_str(), &ignored);
    ASSERT_GT (size, 0u);
    std::vector<unsigned char> data (size);
    ASSERT_TRUE (GetFileVersionInfoW (path.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE (VerQueryValueW (data.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedSize));
    ASSERT_EQ (fixedSize, sizeof (VS_FIXEDFILEINFO));
    // The fixed block must begin with the constant VS_FIXEDFILEINFO signature; anything else means
    // the block was not found where the API expects it.
    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00010000u);   // 1.0
    EXPECT_EQ (fixed->dwFileVersionLS, 0u);            // .0.0
    EXPECT_EQ (fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ (fixed->dwProductVersionLS, 0u);

    // The flags, OS, type, subtype and date fields must all be 0.
    for (const auto field : { fixed->dwFileFlagsMask, fixed->dwFileFlags, fixed->dwFileOS, fixed->dwFileType,
                              fixed->dwFileSubtype, fixed->dwFileDateMS, fixed->dwFileDateLS })
        EXPECT_EQ (field, 0u);

    WORD* translation = nullptr;
    UINT translationSize = 0;
    ASSERT_TRUE (VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translation), &translationSize));
    // One pair of language and code page: two WORDs, 4 bytes.
    ASSERT_EQ (translationSize, 4u);
    EXPECT_EQ (translation[0], 0x0409);
    // 1252 is 0x04E4, which together with 0x0409 forms the table name 040904E4 queried next.
    EXPECT_EQ (translation[1], 1252);

    wchar_t* company = nullptr;
    UINT companySize = 0;
    // String tables are looked up by language and code page in hex, and the company name must
    // match exactly.
    ASSERT_TRUE (VerQueryValueW (data.data(), L"\\StringFileInfo\\040904E4\\CompanyName", reinterpret_cast<void**> (&company), &companySize));
    EXPECT_EQ (std::wstring (company), L"Oskev Studios");
}

// Reads the raw resource, because VerQueryValueW does not show the order or the types of the
// entries that this test checks.
TEST_F (WindowsModule, VersionResourceHasOneStringTableWithItsFiveEntriesInOrder)
{
    auto* info = FindResourceExW (handle(), MAKEINTRESOURCEW (16), MAKEINTRESOURCEW (1), englishUS);
    ASSERT_NE (info, nullptr);
    const auto* base = static_cast<const unsigned char*> (LockResource (LoadResource (handle(), info)));
    VersionNode root;
    // Parsing starts at offset 0, with the resource's size as its end, so no node may extend past
    // the resource.
    ASSERT_TRUE (parseNode (base, 0, SizeofResource (handle(), info), root));

    EXPECT_EQ (root.key, L"VS_VERSION_INFO");
    // The root's value is the fixed file info itself.
    EXPECT_EQ (root.value.size(), sizeof (VS_FIXEDFILEINFO));
    ASSERT_EQ (root.children.size(), 2u);
    const auto& strings = root.children[0];
    const auto& vars = root.children[1];
    EXPECT_EQ (strings.key, L"StringFileInfo");
    EXPECT_EQ (vars.key, L"VarFileInfo");

    ASSERT_EQ (strings.children.size(), 1u);
    const auto& table = strings.children[0];
    EXPECT_EQ (table.key, L"040904E4");

    const std::vector<std::pair<std::wstring, std::wstring>> expected {
        { L"CompanyName", L"Oskev Studios" },
        { L"FileDescription", L"Brelvatik" },
        { L"FileVersion", L"1.0.0" },
        { L"ProductName", L"Brelvatik" },
        { L"ProductVersion", L"1.0.0" },
    };
    std::vector<std::pair<std::wstring, std::wstring>> actual;

    // Entries are collected in stored order, so a reordered table fails even when every value is
    // right.
    for (const auto& entry : table.children)
    {
        EXPECT_EQ (entry.type, 1) << "text entries are typed as text";
        actual.emplace_back (entry.key, entry.text());
    }

    EXPECT_EQ (actual, expected);

    ASSERT_EQ (vars.children.size(), 1u);
    EXPECT_EQ (vars.children[0].key, L"Translation");
    // The Translation value as raw bytes: the WORDs 0x0409 and 0x04E4, each with its low byte
    // first.
    EXPECT_EQ (vars.children[0].value, (Bytes { 0x09, 0x04, 0xE4, 0x04 }));
}

// Reads the manifest as text and looks at single elements by their opening tags, not with an XML
// parser.
TEST_F (WindowsModule, ManifestRunsAsInvokerAndUsesCommonControls6)
{
    const auto manifest = resourceText (handle(), MAKEINTRESOURCEW (24), MAKEINTRESOURCEW (2), englishUS);
    ASSERT_FALSE (manifest.empty());

    // Returns the text from '<name' up to, but not including, the next '>', or an empty string if
    // the element is absent. Only the first occurrence is used, and with no '>' after it the rest
    // of the manifest is returned.
    const auto element = [&manifest] (const std::string& name)
    {
        const auto start = manifest.find ("<" + name);
        return start == std::string::npos ? std::string() : manifest.substr (start, manifest.find ('>', start) - start);
    };

    const auto level = element ("requestedExecutionLevel");
    EXPECT_NE (level.find ("level=\"asInvoker\""), std::string::npos) << level;
    EXPECT_NE (level.find ("uiAccess=\"false\""), std::string::npos) << level;

    const auto identity = element ("assemblyIdentity");
    for (const auto* attribute : { "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                                   "processorArchitecture=\"*\"", "language=\"*\"" })
        EXPECT_NE (identity.find (attribute), std::string::npos) << attribute << " missing in " << identity;

    // The manifest must also contain a dependentAssembly element; only its opening tag is looked
    // for.
    EXPECT_NE (manifest.find ("<dependentAssembly>"), std::string::npos);
}

//==============================================================================
TEST_F (WindowsModule, StoresTheIdsInTheWindowsGuidLayout)
{
    // With COM_COMPATIBLE set, the SDK stores TUIDs in the Windows GUID byte layout, the layout in
    // which the expected arrays below are written.
    EXPECT_EQ (COM_COMPATIBLE, 1);

    const Bytes component { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x48, 0x76, 0x6F, 0x6B, 0x5A, 0x6C, 0x71, 0x61 };
    const Bytes controller { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x48, 0x76, 0x6F, 0x6B, 0x5A, 0x6C, 0x71, 0x61 };
    const Bytes processorInterface { 0xAB, 0xAB, 0x01, 0x01, 0xCD, 0xAB, 0x01, 0xEF, 0x48, 0x76, 0x6F, 0x6B, 0x5A, 0x6C, 0x71, 0x61 };

    auto& factory = *module->factory();
    // There must be two classes: the component at index 0 and the controller at index 1.
    ASSERT_EQ (factory.countClasses(), 2);
    PClassInfo info {};
    ASSERT_EQ (factory.getClassInfo (0, &info), kResultOk);
    EXPECT_EQ (bytesOf (info.cid, 16), component);
    ASSERT_EQ (factory.getClassInfo (1, &info), kResultOk);
    EXPECT_EQ (bytesOf (info.cid, 16), controller);

    // The private interface: the component answers it with its processor holder; no class has it.
    TUID cid;
    std::memcpy (cid, component.data(), 16);
    auto part = vst3host::createInstance<Vst::IComponent> (factory, cid);
    ASSERT_NE (part, nullptr);
    TUID privateIid;
    std::memcpy (privateIid, processorInterface.data(), 16);
    void* holder = nullptr;
    ASSERT_EQ (part->queryInterface (privateIid, &holder), kResultOk);
    ASSERT_NE (holder, nullptr);
    // queryInterface returned a counted reference, and it is released here.
    static_cast<FUnknown*> (holder)->release();

    // Set to a non-null value first, so the test can see that a failed createInstance writes null.
    void* obj = reinterpret_cast<void*> (0x1);
    // The private interface ID, used as a class ID, must name no class.
    EXPECT_EQ (factory.createInstance (reinterpret_cast<FIDString> (processorInterface.data()), Vst::IComponent::iid, &obj),
               kNoInterface);
    EXPECT_EQ (obj, nullptr);

    // The controller class ID as the component reports it.
    TUID reported {};
    ASSERT_EQ (part->getControllerClassId (reported), kResultOk);
    EXPECT_EQ (bytesOf (reported, 16), controller);
}

// Checks that the result constants have their COM values and that the factory's createInstance
// returns the matching code for each kind of bad request.
TEST_F (WindowsModule, ResultCodesHaveTheirComValues)
{
    EXPECT_EQ (static_cast<uint32> (kResultOk), 0u);
    EXPECT_EQ (static_cast<uint32> (kInvalidArgument), 0x80070057u);
    EXPECT_EQ (static_cast<uint32> (kNoInterface), 0x80004002u);

    auto& factory = *module->factory();
    PClassInfo info {};
    ASSERT_EQ (factory.getClassInfo (0, &info), kResultOk);
    TUID unknownClass;
    std::memcpy (unknownClass, info.cid, 16);
    // Flipping the last bit gives a class ID one bit away from the component's, which the factory
    // must not know.
    unknownClass[15] ^= 1;
    const TUID zeroIid {};

    // Expected codes are raw 32-bit values that match the constants checked above.
    struct Request { const char* what; FIDString cid; FIDString iid; uint32 expected; };
    const Request requests[] {
        { "component", info.cid, Vst::IComponent::iid, 0u },
        { "null class ID", nullptr, Vst::IComponent::iid, 0x80070057u },
        { "zero interface ID", info.cid, zeroIid, 0x80070057u },
        { "unknown class", unknownClass, Vst::IComponent::iid, 0x80004002u },
        { "interface not offered", info.cid, Vst::IEditController::iid, 0x80004002u },
    };

    for (const auto& r : requests)
    {
        void* obj = nullptr;
        EXPECT_EQ (static_cast<uint32> (factory.createInstance (r.cid, r.iid, &obj)), r.expected) << r.what;
        // An object must come back exactly when the call succeeds.
        EXPECT_EQ (obj != nullptr, r.expected == 0u) << r.what;

        if (obj != nullptr)
            static_cast<FUnknown*> (obj)->release();
    }
}

//==============================================================================
// The two modules run the same code, but the C runtimes' powf, sinf, cosf and tanhf (glibc's and
// MinGW-w64's) differ by up to two units in the last place for some arguments, so the outputs can
// differ in their last bits. Every sample must stay within a few float steps of the Linux one:
// any real fault (a wrong coefficient, a channel swap, a lost block or parameter) is far larger.
TEST_F (WindowsModule, ProcessesAsTheLinuxModuleDoesUpToTheCRuntimesRounding)
{
    // Path to the Linux module's flattened render. Without it the comparison is skipped rather
    // than failed.
    const auto* referencePath = std::getenv ("BRELVATIK_LINUX_REFERENCE");

    if (referencePath == nullptr)
        GTEST_SKIP() << "no render of the Linux module (configure with BRELVATIK_LINUX_BUNDLE)";

    std::vector<float> flat;
    ASSERT_TRUE (windowstest::readFloats (referencePath, flat)) << referencePath;
    windowstest::Stereo input;
    std::vector<windowstest::Stereo> expected;
    // unflatten also checks the file's size against the current number of cases.
    ASSERT_TRUE (windowstest::unflatten (flat, input, expected)) << "unexpected size of " << referencePath;

    constexpr float tolerance = 1.0e-6f;   // about 8 float steps at full scale; 2 are seen

    for (size_t i = 0; i < reference::cases().size(); ++i)
    {
        const auto& c = reference::cases()[i];
        windowstest::Stereo output;
        std::string error;
        // Each case renders in a new instance of its own, from the shared input; the first case
        // that fails to render ends the test.
        ASSERT_TRUE (windowstest::renderCase (*module, c, input, output, error)) << c.name << ": " << error;

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto& a = output[ch];
            const auto& e = expected[i][ch];
            ASSERT_EQ (a.size(), e.size());
            size_t differing = 0, worst = 0;
            float worstDifference = 0.0f;

            for (size_t n = 0; n < a.size(); ++n)
            {
                const auto difference = std::abs (a[n] - e[n]);

                // Differences in the bits are counted separately from the size of the difference,
                // for the summary printed below.
                if (std::memcmp (&a[n], &e[n], sizeof (float)) != 0)
                    ++differing;

                if (! (difference <= worstDifference))   // NaN counts as the worst
                {
                    worstDifference = difference;
                    worst = n;
                }
            }

            EXPECT_LE (worstDifference, tolerance)
                << c.name << ", channel " << ch << ": frame " << worst << " is " << a[worst]
                << " instead of " << e[worst];
            // Printed even when the test passes, showing how many samples differ and by how much.
            std::printf ("%s, channel %zu: %zu of %zu samples differ in their bits, by %g at most\n",
                         c.name, ch, differing, a.size(), (double) worstDifference);
        }
    }
}

TEST_F (WindowsModule, RestoresItsStateIntoANewInstance)
{
    const auto& c = reference::cases()[1];   // every parameter away from its default
    const auto input = reference::input();
    std::string error;

    auto first = vst3host::PluginInstance::create (*module, error);
    ASSERT_NE (first, nullptr) << error;
    ASSERT_EQ (first->setupProcessing (c.sampleRate, reference::blockSize), kResultOk);
    ASSERT_EQ (first->activate(), kResultOk);

    vst3host::ParameterChanges changes;
    // Settings for the first eight parameters, by controller index, queued as automation at offset
    // 0 of the one block processed next.
    for (int32 i = 0; i < 8; ++i)
    {
        Vst::ParameterInfo info {};
        first->controller().getParameterInfo (i, info);
        changes.add (info.id, 0, c.settings[(size_t) i]);
    }

    std::vector<float> left (input[0].begin(), input[0].begin() + reference::blockSize);
    std::vector<float> right (input[1].begin(), input[1].begin() + reference::blockSize);
    // Processing the block applies the changes, so the state saved next includes them.
    ASSERT_EQ (first->processStereo (left, right, &changes), kResultOk);

    tresult result = kInternalError;
    const auto state = first->getState (&result);
    ASSERT_EQ (result, kResultOk);
    ASSERT_FALSE (state.empty());

    auto second = vst3host::PluginInstance::create (*module, error);
    ASSERT_NE (second, nullptr) << error;
    // The second instance receives the state before it is ever set up or activated.
    ASSERT_EQ (second->setState (state), kResultOk);
    // Saving again must reproduce the restored state byte for byte.
    EXPECT_EQ (second->getState(), state);

    for (int32 i = 0; i < 8; ++i)
    {
        Vst::ParameterInfo info {};
        second->controller().getParameterInfo (i, info);
        // Compared within 0.002 in normalised units rather than exactly; each miss is labelled
        // with the parameter's title.
        EXPECT_NEAR (second->controller().getParamNormalized (info.id), c.settings[(size_t) i], 0.002)
            << vst3host::toAscii (info.title);
    }

    // Both now process the same block alike.
    ASSERT_EQ (second->setupProcessing (c.sampleRate, reference::blockSize), kResultOk);
    ASSERT_EQ (second->activate(), kResultOk);
    std::vector<float> l1 (input[0].begin() + reference::blockSize, input[0].begin() + 2 * reference::blockSize);
    std::vector<float> r1 (input[1].begin() + reference::blockSize, input[1].begin() + 2 * reference::blockSize);
    // Copies of the same block, so both instances get identical input.
    auto l2 = l1, r2 = r1;
    ASSERT_EQ (first->deactivate(), kResultOk);
    ASSERT_EQ (first->activate(), kResultOk);   // a fresh filter history, as the second has
    ASSERT_EQ (first->processStereo (l1, r1), kResultOk);
    ASSERT_EQ (second->processStereo (l2, r2), kResultOk);
    // Exact equality is required: both instances run the same code on the same machine.
    EXPECT_EQ (l1, l2);
    EXPECT_EQ (r1, r2);
}

//==============================================================================
TEST_F (WindowsModule, OpensItsEditorInsideAHostWindow)
{
    std::string error;
    auto plugin = vst3host::PluginInstance::create (*module, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto* rawView = plugin->controller().createView (Vst::ViewType::kEditor);
    ASSERT_NE (rawView, nullptr);
    // owned takes over the reference that createView returned, so the view is released when the
    // pointer is reset below.
    IPtr<IPlugView> view = owned (rawView);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);

    ViewRect size {};
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_GT (size.getWidth(), 0);
    EXPECT_GT (size.getHeight(), 0);

    // A visible STATIC window, 50 pixels larger each way than the editor, serves as the host's
    // frame.
    HWND parent = CreateWindowExW (0, L"STATIC", L"Brelvatik test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   0, 0, size.getWidth() + 50, size.getHeight() + 50,
                                   nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    ASSERT_NE (parent, nullptr);

    ASSERT_EQ (view->attached (parent, kPlatformTypeHWND), kResultOk);
    // The parent's first child should be the editor's own window.
    HWND editor = GetWindow (parent, GW_CHILD);
    EXPECT_NE (editor, nullptr) << "the editor put no window into the host's";

    // Dispatches pending messages so the editor's window has taken its size before it is measured.
    for (MSG msg; PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE);)
        DispatchMessageW (&msg);

    if (editor != nullptr)
    {
        RECT r {};
        GetClientRect (editor, &r);
        EXPECT_EQ (r.right - r.left, size.getWidth());
        EXPECT_EQ (r.bottom - r.top, size.getHeight());
    }

    // Detaching must take the editor's window out of the parent.
    EXPECT_EQ (view->removed(), kResultOk);
    EXPECT_EQ (GetWindow (parent, GW_CHILD), nullptr) << "the editor's window outlived removed()";
    // The view is released before the parent window is destroyed.
    view = nullptr;
    DestroyWindow (parent);
}
