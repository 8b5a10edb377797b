/*
 * Fills one global struct of function pointers from a DLL loaded at run time. The same list of
 * names generates the struct's members and the name table, so entry i belongs to pointer i.
 * exports_load must run before calls through the struct; a name not found leaves a null pointer,
 * which exports_need detects.
 */
#include "exports.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

struct tessra_exports tessra;

static const char *const export_names[] = {
#define TESSRA_EXPORT(name) #name,
#include "export_list.h"
#undef TESSRA_EXPORT
};

_Static_assert(sizeof(struct tessra_exports) ==
                   sizeof export_names / sizeof export_names[0] * sizeof(FARPROC),
               "one pointer per export name");

int exports_declared(void) {
    return (int)(sizeof export_names / sizeof export_names[0]);
}

int exports_load(const char *dll_path) {
    HMODULE module = LoadLibraryA(dll_path);
    if (!module) {
        printf("load failed %lu\n", (unsigned long)GetLastError());
        return -1;
    }
    printf("load ok\n");
    /* The struct holds one pointer per name, in the order of the table. */
    int found = 0;
    for (int i = 0; i < exports_declared(); i++) {
        FARPROC address = GetProcAddress(module, export_names[i]);
        /* Copied as bytes because the members have differing function pointer types. */
        memcpy((char *)&tessra + i * sizeof address, &address, sizeof address);
        printf("export %s %s\n", export_names[i], address ? "ok" : "missing");
        found += address != NULL;
    }
    printf("exports %d of %d\n", found, exports_declared());
    return found;
}

int exports_need(const void *function, const char *name) {
    if (function)
        return 1;
    printf("missing %s\n", name);
    return 0;
}
