; The recovery of an interrupted upgrade at system start: a scheduled task
; that runs as SYSTEM at boot, before anyone signs in (an HKLM RunOnce entry
; would wait for an administrator's sign-in). It runs the new build's
; uninstaller, written into the run's folder, with /RECOVER: that puts the
; earlier install back (commit.nsh) and removes the task.

!define RECOVERY_EXE_NAME "Recover Tavolinix.exe"
!define RECOVERY_EXE "${RUN_DIR}\${RECOVERY_EXE_NAME}"
; The definition given to schtasks, kept beside the program it runs.
!define RECOVERY_TASK_XML "${RUN_DIR}\recovery-task.xml"
; NOTE: a flat name: Windows makes the folders of "Folder\Name" itself, Wine
; refuses them.
!define RECOVERY_TASK "Tavolinix recovery of an interrupted upgrade"
!define RECOVER_SWITCH "/RECOVER"

!macro DEFINE_RECOVERY_TASK_FUNCTIONS UN

; Sets $0 to 1 when $INSTDIR has the protected list as Windows reads it
; back. Test-only builds: TAVOLINIX_TEST_ASSUME_LIST_READ_BACK stands in for
; the read-back, which Wine cannot give (it keeps no access lists).
Function ${UN}HasProtectedInstallFolder
  !ifdef TAVOLINIX_TEST_ASSUME_LIST_READ_BACK
    StrCpy $0 1
    ${Log} "Test build: the protected list of $INSTDIR is taken as read back."
  !else
    System::Call '${SETUP_GUARD}::HasProtectedList(w "$INSTDIR") i.r0 ?u'
  !endif
FunctionEnd

; Removes the task; one that is not there is no fault. Keeps $0.
Function ${UN}RemoveRecoveryTask
  Push $0
  nsExec::Exec '"$SYSDIR\schtasks.exe" /delete /tn "${RECOVERY_TASK}" /f'
  Pop $0
  ${If} $0 == 0
    ${Log} "Removed the task $\"${RECOVERY_TASK}$\"."
  ${EndIf}
  Pop $0
FunctionEnd

!macroend

; Sets $0 to $0 with &, < and > written as XML entities. Uses $1-$3.
Function XmlEscape
  StrCpy $1 ""
  StrCpy $2 0
  ${Do}
    StrCpy $3 $0 1 $2
    ${If} $3 == ""
      ${Break}
    ${ElseIf} $3 == "&"
      StrCpy $3 "&amp;"
    ${ElseIf} $3 == "<"
      StrCpy $3 "&lt;"
    ${ElseIf} $3 == ">"
      StrCpy $3 "&gt;"
    ${EndIf}
    StrCpy $1 "$1$3"
    IntOp $2 $2 + 1
  ${Loop}
  StrCpy $0 $1
FunctionEnd

; Writes the recovery program and the task's definition beside it. The
; commit flushes both with the staged files before its journal. Uses $0-$4.
Function WriteRecoveryProgram
  ClearErrors
  WriteUninstaller "$INSTDIR\${RECOVERY_EXE}"
  StrCpy $0 "$INSTDIR"
  Call XmlEscape
  StrCpy $4 $0
  FileOpen $0 "$INSTDIR\${RECOVERY_TASK_XML}" w
  FileWriteWord $0 0xFEFF
  FileWriteUTF16LE $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $0 '  <RegistrationInfo><Description>Puts back the Tavolinix install that an interrupted upgrade left. Removed when the upgrade completes.</Description></RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '  <Triggers><BootTrigger><Enabled>true</Enabled></BootTrigger></Triggers>$\r$\n'
  FileWriteUTF16LE $0 '  <Principals><Principal id="System"><UserId>S-1-5-18</UserId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>$\r$\n'
  FileWriteUTF16LE $0 '  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><ExecutionTimeLimit>PT1H</ExecutionTimeLimit></Settings>$\r$\n'
  FileWriteUTF16LE $0 '  <Actions Context="System"><Exec><Command>$4\${RECOVERY_EXE}</Command><Arguments>/S ${RECOVER_SWITCH} _?=$4</Arguments></Exec></Actions>$\r$\n'
  FileWriteUTF16LE $0 '</Task>$\r$\n'
  FileClose $0
  ${If} ${Errors}
    !insertmacro FAIL_WRITE "Could not write the recovery program or its task's definition."
  ${EndIf}
FunctionEnd

; Registers the task. SYSTEM runs the recovery program from the install
; folder, so only while that folder has the protected list as Windows reads
; it back. A task that cannot be registered (Task Scheduler turned off, the
; list not there) does not stop the upgrade: the next run of the installer or
; uninstaller still recovers. Uses $0.
Function RegisterRecoveryTask
  Call HasProtectedInstallFolder
  ${If} $0 <> 1
    ${Log} "The protected list does not read back from $INSTDIR: the task $\"${RECOVERY_TASK}$\" is not registered; an interrupted upgrade is put right by the next run of the installer or uninstaller."
    Return
  ${EndIf}
  nsExec::Exec '"$SYSDIR\schtasks.exe" /create /tn "${RECOVERY_TASK}" /xml "$INSTDIR\${RECOVERY_TASK_XML}" /ru SYSTEM /f'
  Pop $0
  ${If} $0 == 0
    ${Log} "Registered the task $\"${RECOVERY_TASK}$\": an upgrade interrupted from here on is put back at the next system start."
  ${Else}
    ${Log} "Could not register the task $\"${RECOVERY_TASK}$\" (schtasks: $0): an interrupted upgrade is put right by the next run of the installer or uninstaller."
  ${EndIf}
FunctionEnd
