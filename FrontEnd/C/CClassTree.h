// The subobject tree of a class: one node for the class and for every base
// subobject (recursively) that has a virtual-function table, each with the
// virtual functions its class declares and, once computed, their final
// overriders. The virtual-function code and the table builder share it.
#pragma once

#include <deque>
#include <vector>

#include "FrontEnd/C/CDecl.h"

struct Object;
struct SubobjectNode;

// A virtual function declared in a node's class and its final overrider.
struct SubobjectFunction {
    Object *function;
    SubobjectNode *overriderNode = nullptr;
    SubobjectFunction *overrider = nullptr;
    SubobjectFunction *second = nullptr;  // set when the final overrider is ambiguous
};

struct SubobjectEdge {
    SubobjectNode *child;
    bool isVirtual;
};

struct SubobjectNode {
    ClassType *tclass;
    std::vector<SubobjectFunction *> functions;  // reverse scope order
    std::vector<SubobjectEdge> children;         // reverse declaration order
    int32_t objectOffset, tableOffset;
    bool done = false;
};

// One tree at a time: the root's class and every node made, the root
// first. A virtual base has one node shared by all its occurrences.
struct SubobjectTree {
    ClassType *root = nullptr;
    std::vector<SubobjectNode *> nodes;
    std::deque<SubobjectNode> nodeStore;
    std::deque<SubobjectFunction> recordStore;

    // Builds the tree of `c` and computes the final overriders.
    void build(ClassType *c);
    SubobjectNode *make(ClassType *c, int32_t object, int32_t table);
    // Whether `target` lies below `n`.
    static bool contains(SubobjectNode *n, SubobjectNode *target);
    void computeFinalOverriders();
    static Object *finalFunction(SubobjectFunction *r) { return r->overrider ? r->overrider->function : r->function; }
    Object *firstPure(SubobjectNode *n, std::vector<SubobjectNode *> &seen);
    void warnHidden(SubobjectNode *n);
    // Marks each virtual base whose calls reach an overrider outside it.
    void markDisplacements();
    // The virtual base that holds `to` at a fixed offset, when the way from
    // `from` down to `to` crosses a virtual edge; none otherwise.
    static SubobjectNode *displacedBase(SubobjectNode *from, SubobjectNode *to);

private:
    void search(SubobjectNode *n, SubobjectFunction *r, SubobjectNode *rNode, bool &done);
};
