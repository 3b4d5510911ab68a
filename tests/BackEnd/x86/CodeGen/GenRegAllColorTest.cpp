// The colouring driver on graphs a test class hands it: who is taken off
// first, who is spilled, which colour each register gets, and what the
// class's own steps see.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "BackEnd/x86/CodeGen/GenRegAll.h"
#include "BackEnd/x86/CodeGen/Oper.h"
#include "FrontEnd/C/CCompiler.h"

namespace {

struct Node {
    uint16_t reg;
    uint32_t blocked = 0;
    uint64_t cost = 10;
    uint16_t favored = kNoReg;
    bool lastResort = false;
    uint32_t start = 0, end = 0;  // its stretch, when the script keeps positions
    uint32_t sought = 0, shunned = 0;
};

// What the test class is given and what it saw.
struct Script {
    std::vector<Node> nodes;
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    bool tooLarge = false;
    bool recolourAfterSpill = false;  // spilled registers leave the next round
    bool positions = false;           // the graph carries the stretches' ends
    int rounds = 0;
    bool marked = false;
    std::vector<uint16_t> spilled;
    std::vector<uint16_t> colour;
} script;

bool build(ColourGraph &graph)
{
    ++script.rounds;
    if (script.tooLarge)
        return false;
    graph.resize(32);
    if (script.positions) {
        graph.start.assign(32, 0);
        graph.end.assign(32, 0);
    }
    for (const Node &n : script.nodes) {
        bool gone = false;
        for (uint16_t s : script.spilled)
            gone |= s == n.reg;
        if (gone)
            continue;
        graph.nodes.push_back(n.reg);
        graph.blocked[n.reg] = n.blocked;
        graph.cost[n.reg] = n.cost;
        graph.refCount[n.reg] = 1;
        graph.span[n.reg] = 4;
        graph.favored[n.reg] = n.favored;
        graph.lastResort[n.reg] = n.lastResort;
        graph.sought[n.reg] = n.sought;
        graph.shunned[n.reg] = n.shunned;
        if (script.positions) {
            graph.start[n.reg] = n.start;
            graph.end[n.reg] = n.end;
        }
    }
    for (auto [a, b] : script.edges) {
        graph.neighbours[a].push_back(b);
        graph.neighbours[b].push_back(a);
    }
    return true;
}

bool spill(const ColourGraph &, const std::vector<uint16_t> &victims)
{
    script.spilled.insert(script.spilled.end(), victims.begin(), victims.end());
    return script.recolourAfterSpill;
}

void assign(const ColourGraph &graph) { script.colour = graph.colour; }

void mark() { script.marked = true; }

std::vector<std::pair<uint16_t, uint16_t>> clique(std::vector<uint16_t> regs)
{
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    for (size_t i = 0; i < regs.size(); ++i)
        for (size_t j = i + 1; j < regs.size(); ++j)
            edges.push_back({regs[i], regs[j]});
    return edges;
}

class GenRegAllColorTest : public ::testing::Test {
protected:
    void SetUp() override { script = Script{}; }
    void TearDown() override
    {
        RegAll_CurrentClass = nullptr;
        copts.parallelize_registers = 0;
    }
    // A class of `count` physical registers tried in `order`, those in
    // `scratch` free to change without a save.
    RegClassInfo Colour(uint32_t count, std::vector<uint16_t> order, void (*marker)() = nullptr,
                        uint32_t scratch = 0xFFFFFFFFu)
    {
        RegClassInfo cls = {"test", count, (1u << count) - 1, std::move(order), marker, build, spill,
                            assign, false, nullptr,           scratch};
        RegAll_CurrentClass = &cls;
        GenRegAll_ColorRegs();
        RegAll_CurrentClass = nullptr;
        return cls;
    }
    static bool Distinct(const std::vector<std::pair<uint16_t, uint16_t>> &edges)
    {
        for (auto [a, b] : edges)
            if (script.colour[a] != kNoReg && script.colour[a] == script.colour[b])
                return false;
        return true;
    }
};

TEST_F(GenRegAllColorTest, ACliqueOneLargerThanTheColoursSpillsItsCheapest)
{
    struct Case {
        const char *name;
        uint32_t colours;
        uint16_t cheapest;  // kNoReg: every register fits
    } cases[] = {
        {"eight in eight", 8, kNoReg},
        {"nine in eight", 8, 12},
        {"four in three", 3, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        std::vector<uint16_t> regs;
        for (uint16_t r = 8; r < 8 + c.colours + (c.cheapest == kNoReg ? 0 : 1); ++r) {
            regs.push_back(r);
            script.nodes.push_back({r, 0, r == c.cheapest ? 1u : 50u});
        }
        script.edges = clique(regs);
        std::vector<uint16_t> order;
        for (uint16_t p = 0; p < c.colours; ++p)
            order.push_back(p);
        RegClassInfo cls = Colour(c.colours, order);
        EXPECT_TRUE(cls.allocated);
        EXPECT_EQ(script.rounds, 1);
        if (c.cheapest == kNoReg) {
            EXPECT_TRUE(script.spilled.empty());
        } else {
            EXPECT_EQ(script.spilled, std::vector<uint16_t>{c.cheapest});
        }
        for (uint16_t r : regs) {
            if (r != c.cheapest) {
                EXPECT_LT(script.colour[r], c.colours) << r;
            }
        }
        EXPECT_TRUE(Distinct(script.edges));
    }
}

TEST_F(GenRegAllColorTest, ASpillCandidateStillTakesAColourLeftFreeOverItsStretch)
{
    // A ring of four in two colours: no register has fewer neighbours than
    // colours, so one is taken off as a spill candidate, yet opposite
    // registers share a colour and none goes to memory.
    script.nodes = {{8}, {9}, {10}, {11}};
    script.edges = {{8, 9}, {9, 10}, {10, 11}, {11, 8}};
    RegClassInfo cls = Colour(2, {0, 1});
    EXPECT_TRUE(cls.allocated);
    EXPECT_TRUE(script.spilled.empty());
    for (uint16_t r = 8; r < 12; ++r)
        EXPECT_LT(script.colour[r], 2) << r;
    EXPECT_TRUE(Distinct(script.edges));
    // Of two candidates in a clique one too large, the one coloured last
    // finds the colour the other's spill leaves: only one goes to memory.
    script = Script{};
    script.nodes = {{8, 0, 5}, {9, 0, 5}, {10, 0, 50}};
    script.edges = clique({8, 9, 10});
    Colour(2, {0, 1});
    EXPECT_EQ(script.spilled.size(), 1u);
    EXPECT_TRUE(Distinct(script.edges));
}

TEST_F(GenRegAllColorTest, ColoursFollowTheClassOrderTheBlockedMasksAndTheFavouredRegister)
{
    // 8 - 9 - 10 in a chain; 9 may not take 0 or 1.
    script.nodes = {{8}, {9, 0x3}, {10, 0, 10, 3}};
    script.edges = {{8, 9}, {9, 10}};
    Colour(4, {0, 1, 2, 3});
    EXPECT_EQ(script.colour[9], 2);
    EXPECT_EQ(script.colour[10], 3);  // favoured and free
    EXPECT_EQ(script.colour[8], 0);
    // The x87 class: the bottom of the stack first, and the register taken
    // off last (the first node on a tie) is coloured first.
    script = Script{};
    script.nodes = {{8}, {9}, {10, 0xC0}};
    script.edges = clique({8, 9, 10});
    Colour(8, {7, 6, 5, 4, 3, 2, 1, 0});
    EXPECT_EQ(script.colour[8], 7);
    EXPECT_EQ(script.colour[9], 6);
    EXPECT_EQ(script.colour[10], 5);
}

TEST_F(GenRegAllColorTest, ColoursRankByTheirCostToTheFunction)
{
    // 8 is coloured first (the first node on a tie), 9 after it; the two
    // do not meet. Registers 0 and 1 are free to change without a save.
    struct Case {
        const char *name;
        Node first, second;
        bool parallelize;
        uint16_t firstColour, secondColour;
    } cases[] = {
        {"a register already saved comes before one not yet used", {8, 0x7}, {9, 0x3}, false, 3, 3},
        {"a register not saved comes first", {8}, {9}, false, 0, 0},
        {"a sought register outranks the other unused ones",
         {8, 0x3, 10, kNoReg, false, 0, 0, 0x8},
         {9, 0x3},
         false,
         3,
         3},
        {"a shunned register is taken last", {8, 0, 10, kNoReg, false, 0, 0, 0, 0x1}, {9, 0x1}, false, 1, 1},
        {"a shunned register ranks below one not yet saved",
         {8, 0x2, 10, kNoReg, false, 0, 0, 0, 0x1},
         {9},
         false,
         2,
         0},
        {"a shunned register is still taken when no other is free",
         {8, 0xE, 10, kNoReg, false, 0, 0, 0, 0x1},
         {9},
         false,
         0,
         0},
        {"parallelized: a colour whose holder ended just before is taken after another",
         {8, 0, 10, kNoReg, false, 0, 3},
         {9, 0, 10, kNoReg, false, 4, 6},
         true,
         0,
         1},
        {"parallelized: a colour whose holder starts just after is taken after another",
         {8, 0, 10, kNoReg, false, 10, 12},
         {9, 0, 10, kNoReg, false, 0, 8},
         true,
         0,
         1},
        {"parallelized: no other register free",
         {8, 0, 10, kNoReg, false, 0, 3},
         {9, 0xE, 10, kNoReg, false, 4, 6},
         true,
         0,
         0},
        {"parallelized, stretches far apart",
         {8, 0, 10, kNoReg, false, 0, 3},
         {9, 0, 10, kNoReg, false, 2000, 2001},
         true,
         0,
         0},
        {"a favoured register before a saved one", {8, 0x3}, {9, 0x3, 10, 3}, false, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        script.nodes = {c.first, c.second};
        script.positions = c.parallelize;
        copts.parallelize_registers = c.parallelize;
        Colour(4, {0, 1, 2, 3}, nullptr, 0x3);
        EXPECT_EQ(script.colour[8], c.firstColour);
        EXPECT_EQ(script.colour[9], c.secondColour);
    }
    // Without the stretches' ends the option changes nothing (the x87 class).
    script = Script{};
    script.nodes = {{8}, {9}};
    copts.parallelize_registers = 1;
    Colour(2, {0, 1});
    EXPECT_EQ(script.colour[9], 0);
}

TEST_F(GenRegAllColorTest, ARegisterThatCannotBeSpilledTakesAColourFromANeighbour)
{
    // Two colours, a triangle: the spill temporary 10 may not go to memory.
    script.nodes = {{8, 0, 1}, {9, 0, 100}, {10, 0, 1, kNoReg, true}};
    script.edges = clique({8, 9, 10});
    script.recolourAfterSpill = true;
    RegClassInfo cls = Colour(2, {0, 1});
    EXPECT_TRUE(cls.allocated);
    EXPECT_EQ(script.spilled, std::vector<uint16_t>{8});
    EXPECT_EQ(script.rounds, 2);
    EXPECT_LT(script.colour[10], 2);
    EXPECT_TRUE(Distinct({{9, 10}}));
    // None to take: the colouring gives up and the class allocates otherwise.
    script = Script{};
    script.nodes = {{8, 0, 1, kNoReg, true}, {9, 0, 1, kNoReg, true}};
    script.edges = {{8, 9}};
    EXPECT_FALSE(Colour(1, {0}).allocated);
}

TEST_F(GenRegAllColorTest, TheClassStepsRunInTheirOrder)
{
    script.nodes = {{8}, {9}};
    script.edges = {{8, 9}};
    // Without another round the spilled register stays out and the others
    // keep their colours.
    RegClassInfo cls = Colour(1, {0}, mark);
    EXPECT_TRUE(script.marked);
    EXPECT_TRUE(cls.allocated);
    EXPECT_EQ(script.rounds, 1);
    ASSERT_EQ(script.spilled.size(), 1u);
    EXPECT_EQ(script.colour[script.spilled[0] == 8 ? 9 : 8], 0);
    EXPECT_EQ(script.colour[script.spilled[0]], kNoReg);
    // A graph too large: nothing is coloured.
    script = Script{};
    script.tooLarge = true;
    EXPECT_FALSE(Colour(8, {0}).allocated);
    EXPECT_TRUE(script.colour.empty());
}

}  // namespace
