; The install's steps, in the order the section runs them. Nothing in the
; install folder changes until every new file has been written to the staging
; folder; the commit (commit.nsh) then moves them into place, all or none.

!insertmacro DEFINE_LOG_FUNCTIONS ""
!insertmacro DEFINE_COMMON_FUNCTIONS ""
!insertmacro DEFINE_RUNNING_APP_FUNCTIONS ""
!insertmacro DEFINE_RECOVERY_TASK_FUNCTIONS ""
!insertmacro DEFINE_COMMIT_FUNCTIONS ""

; SYSTEM runs the recovery program from the install folder, and the Run
; entry starts its executable at every user's sign-in: before anything is
; staged the folder and all beneath it get the access list of Program Files
; (setup_guard), and files the install's list does not name go to the run's
; folder's quarantine. A folder owned by another account, one with another
; program's files, or a link beneath it, is refused with exit code 3.
; Test-only builds: TAVOLINIX_TEST_FOLDER_OWNER stands in for the owner of
; the folder (a SID), which Wine does not keep.
Function ProtectInstallFolder
  !ifdef TAVOLINIX_TEST_FOLDER_OWNER
    StrCpy $1 "${TAVOLINIX_TEST_FOLDER_OWNER}"
  !else
    StrCpy $1 ""
  !endif
  System::Call '${SETUP_GUARD}::ProtectInstallFolder(w "$INSTDIR", w "${FILE_LIST}", w r1, w .r2, i ${NSIS_MAX_STRLEN}) i.r0 ?u'
  ${Log} "$2"
  ${If} $0 = 1
    !insertmacro FAIL ${EXIT_BAD_FOLDER} "Cannot install into $INSTDIR: the folder belongs to another account. Nothing was changed."
  ${ElseIf} $0 = 2
    !insertmacro FAIL ${EXIT_BAD_FOLDER} "Cannot install into $INSTDIR: it holds a link to another place."
  ${ElseIf} $0 = 4
    !insertmacro FAIL ${EXIT_BAD_FOLDER} "Cannot install into $INSTDIR: it holds files of another program. Choose a new or empty folder. Nothing was changed."
  ${ElseIf} $0 <> 0
    !insertmacro FAIL_WRITE "Could not put the protected access list on $INSTDIR."
  ${EndIf}
  System::Call '${SETUP_GUARD}::QuarantineUnlistedFiles(w "$INSTDIR", w "${FILE_LIST}", w "${UNINSTALLER}", w "${RUN_DIR}", w .r2, i ${NSIS_MAX_STRLEN}) i.r0 ?u'
  ${If} $2 != ""
    ${Log} "$2"
  ${EndIf}
  ${If} $0 < 0
    !insertmacro FAIL_WRITE "Could not move the files Tavolinix did not install out of $INSTDIR."
  ${EndIf}
FunctionEnd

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
  StrCpy $ListUnusable 0
  StrCpy $R7 "$INSTDIR\${FILE_LIST}"
  GetFunctionAddress $R6 NoteHeldListedFile
  Call ForEachListedFile
  ${If} $ListUnusable = 1
    !insertmacro FAIL_WRITE "Could not use the list of installed files of $INSTDIR."
  ${EndIf}
  !insertmacro FAIL_OR_RETRY_IF_HELD "" retry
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

; Writes the new build, its list and its uninstaller into the staging
; folder. A file that cannot be written aborts here (AllowSkipFiles off),
; before any change.
Function StagePayload
  ${Log} "Writing the new files to $INSTDIR\${STAGING_DIR}."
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
  WriteUninstaller "$INSTDIR\${STAGING_DIR}\${UNINSTALLER}"
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not write the list of installed files or the uninstaller."
  ${EndIf}
FunctionEnd

; Commits the staged build. A file the commit finds held (it has rolled back
; by then) sends the run back to the check, within the retries.
Function CommitWithRetries
  Goto commit
  check_again:
  Call EnsureFilesFree
  commit:
  Call CommitPayload
  !insertmacro FAIL_OR_RETRY_IF_HELD "" check_again
FunctionEnd

; Written once the files are committed: a failed upgrade leaves the earlier
; entry.
Function WriteUninstallEntry
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; NOTE: _?= runs the uninstaller in place: without it NSIS copies the
  ; uninstaller to the temporary folder, starts the copy and returns at once,
  ; so a caller could neither wait for it nor see its exit code; and where
  ; programs may not run from the temporary folder, it would not run at all.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}" _?=$INSTDIR'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${PAYLOAD_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The chosen options, kept by an upgrade.
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "DesktopShortcut" $DesktopShortcut
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AutoStart" $AutoStart
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not write the uninstall entry."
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

; The installer never starts Tavolinix: it would run as the administrator,
; or as SYSTEM under a deployment agent.
Function NoteClosedApp
  ${If} $ClosedApp = 1
    ${Log} "Tavolinix was closed for the upgrade; it stays closed until a user starts it or signs in again."
  ${EndIf}
FunctionEnd
