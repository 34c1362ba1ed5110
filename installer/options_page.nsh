; The options page: the desktop shortcut and "start with Windows", the same
; choices as /DESKTOPSHORTCUT and /AUTOSTART, preset from them and from the
; installed build's choices.
!include nsDialogs.nsh

Var OptionsDesktopBox
Var OptionsAutoStartBox

Function OptionsPageCreate
  !insertmacro MUI_HEADER_TEXT "Options" "Choose how Tavolinix starts on this computer."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Put a Tavolinix shortcut on every user's desktop"
  Pop $OptionsDesktopBox
  ${If} $DesktopShortcut = 1
    ${NSD_Check} $OptionsDesktopBox
  ${EndIf}
  ${NSD_CreateCheckbox} 0 20u 100% 12u "Start Tavolinix when any user signs in to Windows"
  Pop $OptionsAutoStartBox
  ${If} $AutoStart = 1
    ${NSD_Check} $OptionsAutoStartBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
  ${NSD_GetState} $OptionsDesktopBox $0
  ${NSD_GetState} $OptionsAutoStartBox $1
  StrCpy $DesktopShortcut 0
  StrCpy $AutoStart 0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $DesktopShortcut 1
  ${EndIf}
  ${If} $1 == ${BST_CHECKED}
    StrCpy $AutoStart 1
  ${EndIf}
FunctionEnd
