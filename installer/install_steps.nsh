; The install's steps, in the order the section runs them. Nothing in the
; install folder changes until every new file has been written to the staging
; folder; each file is then moved into place whole.

!insertmacro DEFINE_COMMON_FUNCTIONS ""
!insertmacro DEFINE_RUNNING_APP_FUNCTIONS ""

!macro FAIL_WRITE MESSAGE
  SetErrorLevel ${EXIT_WRITE_FAILED}
  Abort "${MESSAGE}"
!macroend

!macro NOTE_SHIPPED_FILE_IF_HELD REL SOURCE
  StrCpy $R9 "${REL}"
  Call NoteHeldListedFile
!macroend

; Every file this install replaces (the new build's) or removes (the old
; list's) must be free.
Function EnsureFilesFree
  retry:
  Call CloseRunningApp
  StrCpy $R4 ""
  !insertmacro FOR_EACH_SHIPPED_FILE NOTE_SHIPPED_FILE_IF_HELD
  StrCpy $R9 "${UNINSTALLER}"
  Call NoteHeldListedFile
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 NoteHeldListedFile
  Call ForEachListedFile
  !insertmacro FAIL_OR_RETRY_IF_HELD retry
FunctionEnd

!macro STAGE_DIR REL
  CreateDirectory "$INSTDIR\${STAGING_DIR}\${REL}"
!macroend

!macro STAGE_FILE REL SOURCE
  File "/oname=$INSTDIR\${STAGING_DIR}\${REL}" "${SOURCE}"
!macroend

!macro WRITE_LIST_LINE REL SOURCE
  FileWriteUTF16LE $0 "${REL}$\r$\n"
!macroend

; Writes the new build and its list into the staging folder. A file that
; cannot be written aborts here (AllowSkipFiles off), before any change.
Function StagePayload
  RMDir /r "$INSTDIR\${STAGING_DIR}"
  ClearErrors
  CreateDirectory "$INSTDIR\${STAGING_DIR}"
  !insertmacro FOR_EACH_SHIPPED_DIR STAGE_DIR
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not create the folders in $INSTDIR."
  ${EndIf}
  !insertmacro FOR_EACH_SHIPPED_FILE STAGE_FILE
  ClearErrors
  FileOpen $0 "$INSTDIR\${STAGING_DIR}\${FILE_LIST}" w
  !insertmacro FOR_EACH_SHIPPED_FILE WRITE_LIST_LINE
  FileClose $0
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not write the list of installed files."
  ${EndIf}
FunctionEnd

; Callback of ForEachListedFile over the old list.
Function DropIfNotShipped
  ${IfNot} ${FileExists} "$INSTDIR\${STAGING_DIR}\$R9"
  ${AndIf} ${FileExists} "$INSTDIR\$R9"
    ClearErrors
    Delete "$INSTDIR\$R9"
    ${If} ${Errors}
      !insertmacro FAIL_WRITE "Could not remove $INSTDIR\$R9."
    ${EndIf}
    Call RemoveEmptyParents
  ${EndIf}
FunctionEnd

; An upgrade removes what the old build had and the new one does not ship.
Function DropFilesNoLongerShipped
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 DropIfNotShipped
  Call ForEachListedFile
FunctionEnd

Function CommitStagedFile
  ; MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH: the old file is
  ; replaced by the whole new one in one rename.
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${STAGING_DIR}\$R9", w "$INSTDIR\$R9", i 0x9) i.r0'
  ${If} $0 = 0
    !insertmacro FAIL_WRITE "Could not put $INSTDIR\$R9 in place."
  ${EndIf}
FunctionEnd

!macro COMMIT_DIR REL
  CreateDirectory "$INSTDIR\${REL}"
!macroend

!macro COMMIT_FILE REL SOURCE
  StrCpy $R9 "${REL}"
  Call CommitStagedFile
!macroend

Function CommitPayload
  !insertmacro FOR_EACH_SHIPPED_DIR COMMIT_DIR
  !insertmacro FOR_EACH_SHIPPED_FILE COMMIT_FILE
  StrCpy $R9 "${FILE_LIST}"
  Call CommitStagedFile
  RMDir /r "$INSTDIR\${STAGING_DIR}"
FunctionEnd

Function WriteUninstallerAndEntry
  ClearErrors
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  ; NOTE: _?= runs the uninstaller in place: without it NSIS copies the
  ; uninstaller to the temporary folder, starts the copy and returns at once,
  ; so a caller could neither wait for it nor see its exit code.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${PAYLOAD_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The chosen options, kept by an upgrade.
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "DesktopShortcut" $DesktopShortcut
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AutoStart" $AutoStart
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not write the uninstaller or its entry."
  ${EndIf}
FunctionEnd

Function WriteShortcuts
  ; Read first: a missing value sets the error flag.
  ReadRegStr $1 HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ; The shortcuts' working folder is the output folder: the install folder.
  SetOutPath "$INSTDIR"
  ClearErrors
  CreateShortcut "$SMPROGRAMS\${SHORTCUT_NAME}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
  ${If} $DesktopShortcut = 1
    CreateShortcut "$DESKTOP\${SHORTCUT_NAME}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
  ${ElseIf} ${FileExists} "$DESKTOP\${SHORTCUT_NAME}"
    Delete "$DESKTOP\${SHORTCUT_NAME}"
  ${EndIf}
  ; HKLM's Run key starts the app at every user's sign-in.
  ${If} $AutoStart = 1
    WriteRegStr HKLM "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${APP_EXE}"'
  ${ElseIf} $1 != ""
    DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not write the shortcuts or the start-up entry."
  ${EndIf}
FunctionEnd
