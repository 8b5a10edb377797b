/* The library as a Windows host sees it: tessra.dll loaded on demand and
 * every wm_ function looked up by name. */
#ifndef WINE_HOST_EXPORTS_H
#define WINE_HOST_EXPORTS_H

#include "tessra.h"

/* One pointer per export, typed from the public header so that a change of
 * signature there breaks this build rather than a call at run time. */
struct tessra_exports {
#define TESSRA_EXPORT(name) __typeof__(&name) name;
#include "export_list.h"
#undef TESSRA_EXPORT
};

extern struct tessra_exports tessra;

/* Loads the DLL and resolves every export, printing one "export" line per
 * name and a summary line. Returns the number resolved, or -1 when the
 * library does not load. */
int exports_load(const char *dll_path);

/* Counts the exports that are declared in the public header. */
int exports_declared(void);

/* Stops the scenario with a "missing" line when an export it needs is not
 * there; returns 0 in that case. */
int exports_need(const void *function, const char *name);
#define NEED(name) exports_need((const void *)tessra.name, #name)

#endif
