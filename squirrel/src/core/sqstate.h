// State shared by a VM and all its threads: strings, GC chain, const table,
// registry, default delegates, output functions, host references.
#ifndef SQSTATE_H
#define SQSTATE_H

#include "sqobject.h"
#include <unordered_map>

struct SQSharedState {
    SQString **_strings = nullptr;
    SQInteger _stringslots = 0, _numstrings = 0;
    SQCollectable *_gcchain = nullptr;
    SQObjectPtr _registry, _consts;
    SQObjectPtr _metamethodnames[MT_LAST];
    SQObjectPtr _constructorstr, _thisstr, _vargvstr;
    SQObjectPtr _oomstr;               // "out of memory", made up front: reporting it must not allocate
    SQObjectPtr _delegates[10];
    SQObjectPtr _mainthread;
    struct HostRef { SQObjectPtr obj; SQUnsignedInteger count; };
    std::unordered_map<SQRefCounted *, HostRef> _refs;
    SQPRINTFUNCTION _printfunc = nullptr, _errorfunc = nullptr;
    SQCOMPILERERROR _compilererrorhandler = nullptr;
    bool _debuginfo = false, _notifyallexceptions = false;
    SQUserPointer _foreignptr = nullptr;
    SQRELEASEHOOK _releasehook = nullptr;
    std::vector<SQChar> _scratchpad;
    bool _closing = false;

    SQSharedState();
    ~SQSharedState();
    void Init();
    SQString *FindString(const SQChar *s, SQInteger len, SQHash h) const;
    void AddString(SQString *s);
    void RemoveString(SQString *s);
    SQObjectPtr Str(const SQChar *s, SQInteger len = -1);
    SQInteger CollectGarbage(SQVM *vm, std::vector<SQObjectPtr> *resurrect);
    int MetaMethodIdx(const SQObject &name) const;
};


#endif
