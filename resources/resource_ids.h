// Resource ids shared by the .rc script and the C++ code.
#ifndef TAVOLINIX_RESOURCES_RESOURCE_IDS_H_
#define TAVOLINIX_RESOURCES_RESOURCE_IDS_H_

// The application icon: the window class and the tray icon load it.
#define TAVOLINIX_APP_ICON_ID 101

#endif  // TAVOLINIX_RESOURCES_RESOURCE_IDS_H_
