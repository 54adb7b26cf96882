// The module file as the dynamic loader sees it: what it exports, and that a host can load,
// use, unload and load it again.

#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

using namespace Steinberg;

namespace
{
    struct ElfSymbol
    {
        std::string name;
        unsigned binding, type;
        bool defined;
    };

    /** The symbols of one symbol table section (SHT_DYNSYM or SHT_SYMTAB) of a 64-bit ELF file. */
    std::vector<ElfSymbol> readSymbols (const std::string& path, Elf64_Word tableType)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> image ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        Elf64_Ehdr header;
        if (image.size() < sizeof (header))
            return {};

        std::memcpy (&header, image.data(), sizeof (header));

        if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
            return {};

        auto section = [&] (size_t index)
        {
            Elf64_Shdr s;
            std::memcpy (&s, image.data() + header.e_shoff + index * header.e_shentsize, sizeof (s));
            return s;
        };

        std::vector<ElfSymbol> symbols;

        for (size_t i = 0; i < header.e_shnum; ++i)
        {
            const auto table = section (i);

            if (table.sh_type != tableType)
                continue;

            const auto strings = section (table.sh_link);

            for (size_t offset = 0; offset + sizeof (Elf64_Sym) <= table.sh_size; offset += sizeof (Elf64_Sym))
            {
                Elf64_Sym sym;
                std::memcpy (&sym, image.data() + table.sh_offset + offset, sizeof (sym));
                symbols.push_back ({ std::string (image.data() + strings.sh_offset + sym.st_name),
                                     ELF64_ST_BIND (sym.st_info), ELF64_ST_TYPE (sym.st_info),
                                     sym.st_shndx != SHN_UNDEF });
            }
        }

        return symbols;
    }

    bool isLoaded (const std::string& path)
    {
        if (auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_NOLOAD))
        {
            dlclose (handle);
            return true;
        }

        return false;
    }

    /** Creates a plug-in, processes one block and tears it down again. */
    void useOnce (vst3host::Module& module)
    {
        std::string error;
        auto plugin = vst3host::PluginInstance::create (module, error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_EQ (plugin->setupProcessing (44100.0, 128), kResultOk);
        ASSERT_EQ (plugin->activate(), kResultOk);

        std::vector<float> left (128, 0.5f), right (128, -0.5f);
        vst3host::ParameterChanges changes;
        changes.add (0x62797073, 0, 0.0);
        ASSERT_EQ (plugin->processStereo (left, right, &changes), kResultOk);
        EXPECT_NE (left[64], 0.5f);   // the chain ran: drive and the filters change the signal
    }
}

TEST (ModuleFile, ExportsExactlyTheThreeEntryPoints)
{
    std::set<std::string> exported;

    for (const auto& s : readSymbols (vst3host::bundleBinaryPath(), SHT_DYNSYM))
    {
        if (s.defined && s.binding != STB_LOCAL)
        {
            exported.insert (s.name);
            EXPECT_EQ (s.type, static_cast<unsigned> (STT_FUNC)) << s.name;
        }
    }

    EXPECT_EQ (exported, (std::set<std::string> { "GetPluginFactory", "ModuleEntry", "ModuleExit" }));
}

TEST (ModuleFile, HasNoGnuUniqueSymbols)
{
    const auto path = vst3host::bundleBinaryPath();
    auto symbols = readSymbols (path, SHT_DYNSYM);
    ASSERT_FALSE (symbols.empty());

    // The full symbol table too, where the build keeps one: a unique symbol of the shared code
    // would show there even when it is not exported.
    const auto full = readSymbols (path, SHT_SYMTAB);
    symbols.insert (symbols.end(), full.begin(), full.end());

    for (const auto& s : symbols)
        EXPECT_NE (s.binding, static_cast<unsigned> (STB_GNU_UNIQUE)) << s.name;
}

TEST (ModuleFile, LoadsUnloadsAndLoadsAgain)
{
    const auto path = vst3host::bundleBinaryPath();
    ASSERT_FALSE (isLoaded (path));

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::string error;
        auto module = vst3host::Module::load (path, error);
        ASSERT_NE (module, nullptr) << error;
        EXPECT_TRUE (vst3host::isMapped (path));

        useOnce (*module);

        module.reset();
        // Really gone: neither mapped nor known to the loader.
        EXPECT_FALSE (vst3host::isMapped (path));
        EXPECT_FALSE (isLoaded (path));
    }
}
