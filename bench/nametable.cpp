// Interns a million distinct names and looks them up ten million times, then
// does the same with a plain std::unordered_map over the same keys, and
// prints the ratio of the two times.
#include "FrontEnd/C/CCompiler.h"
#include "FrontEnd/C/CError.h"
#include "FrontEnd/Common/MemPool.h"
#include "FrontEnd/Common/NameTable.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Times the compiler's name table against a standard hash map on identical work: insert every key
// once, then look keys up in a fixed pseudo-random order. Keys and order are built before either
// clock starts, so generating them isn't measured. Both phases add their results to one checksum,
// which is printed so that the lookups can't be optimized away.
constexpr std::size_t kNames = 1000000;
constexpr std::size_t kLookups = 10000000;

std::vector<std::string> MakeNames()
{
    // Identifier-like names of varied length and shape.
    static const char *const kStems[] = {"i",
                                         "tmp",
                                         "value",
                                         "CDecl_ParseDeclarator",
                                         "?func@@YAHH@Z",
                                         "_Z3fooi",
                                         "m_buffer",
                                         "__imp__GetProcAddress@8"};
    std::vector<std::string> names;
    names.reserve(kNames);
    // The names are distinct because the modulus is a prime that doesn't divide the multiplier, so
    // different i below it leave different remainders. For i = 1 the name is tmp_654435747.
    for (std::size_t i = 0; i < kNames; ++i)
        names.push_back(std::string(kStems[i % 8]) + "_" + std::to_string(i * 2654435761u % 1000000007u));
    return names;
}

// The seed is fixed and unsigned arithmetic wraps, so each run uses the same order; the first
// index is 814273.
std::vector<std::uint32_t> MakeOrder()
{
    std::vector<std::uint32_t> order(kLookups);
    std::uint32_t seed = 42;
    for (auto &index : order) {
        seed = seed * 1664525u + 1013904223u;
        index = seed % kNames;
    }
    return order;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main()
{
    std::vector<std::string> names = MakeNames();
    std::vector<std::uint32_t> order = MakeOrder();

    Compiler_StartSupport();
    if (Mem_InitPools(CError_Abort) != 0) {
        std::fprintf(stderr, "no memory for the pools\n");
        return 1;
    }
    NameTable_Init();
    auto start = std::chrono::steady_clock::now();
    std::uintptr_t check = 0;
    for (const std::string &name : names)
        check += reinterpret_cast<std::uintptr_t>(NameTable_GetName(name.c_str()));
    for (std::uint32_t index : order)
        check += reinterpret_cast<std::uintptr_t>(NameTable_GetName(names[index].c_str()));
    // Read before the pools are freed, so releasing them isn't counted.
    double table = Seconds(start);
    Mem_FreeAllPools();

    start = std::chrono::steady_clock::now();
    // The keys are views into names, which must stay unchanged while the map is in use. Nothing is
    // reserved, so the time includes the map's growth.
    std::unordered_map<std::string_view, std::uint32_t> map;
    for (std::uint32_t i = 0; i < kNames; ++i)
        check += map.try_emplace(names[i], i).first->second;
    // find can't miss here: each index is below kNames and every name was inserted above.
    for (std::uint32_t index : order)
        check += map.find(names[index])->second;
    double plain = Seconds(start);

    std::printf("name table:          %.3f s\n", table);
    std::printf("std::unordered_map:  %.3f s\n", plain);
    std::printf("ratio (table / map): %.2f\n", table / plain);
    std::printf("(checksum %zu)\n", static_cast<std::size_t>(check & 0xFFFF));
    return 0;
}
