; The Windows installer: puts each chosen format where hosts scan, for all users (the system's
; common folders, which takes elevation) or for the current user only (the user's own folders,
; no elevation), with the VST3 factory presets in the factory folder of the same scope, and
; registers an uninstaller that removes exactly what it installed.
;
; Built by scripts/package.sh with Debian's makensis, which defines:
;   VERSION   the project's four-part version        STAGE    the staged archive folder
;   OUTFILE   the installer to write                 FILES    the generated file lists (files.nsh)
;   SIZE_KB   the installed size, for the programs list
;
; Command line: /S (silent), /AllUsers or /CurrentUser (the install mode; silent installs are
; for all users unless told otherwise).

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define PRODUCT "Yawpa"
!define PUBLISHER "Korvo.DIGITAL"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvo.DIGITAL Yawpa"
!define RUNTIME_KEY "Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define RUNTIME_URL "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${PUBLISHER}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var Mode         ; "AllUsers" or "CurrentUser"
Var Vst3Folder   ; where the VST3 bundle goes
Var Lv2Folder    ; where the LV2 bundle goes
Var ClapFolder   ; where the CLAP folder goes
Var PresetFolder ; the VST3 Presets folder the factory bank goes into
Var AllRadio
Var UserRadio

!include "${FILES}"

; ---- where things go, by install mode --------------------------------------------------

!macro SET_FOLDERS
  ${If} $Mode == "AllUsers"
    SetShellVarContext all
    StrCpy $Vst3Folder "$COMMONFILES64\VST3"
    StrCpy $Lv2Folder "$COMMONFILES64\LV2"
    StrCpy $ClapFolder "$COMMONFILES64\CLAP"
    ; %PROGRAMDATA%: the factory folder hosts scan for every user.
    StrCpy $PresetFolder "$APPDATA\VST3 Presets"
    StrCpy $INSTDIR "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
  ${Else}
    SetShellVarContext current
    StrCpy $Vst3Folder "$LOCALAPPDATA\Programs\Common\VST3"
    StrCpy $Lv2Folder "$APPDATA\LV2"
    StrCpy $ClapFolder "$LOCALAPPDATA\Programs\Common\CLAP"
    ; %APPDATA%: the user's own factory folder. The Documents one is for the presets the user
    ; saves, which the installer never touches.
    StrCpy $PresetFolder "$APPDATA\VST3 Presets"
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PUBLISHER}\${PRODUCT}"
  ${EndIf}
!macroend

; The mode from the command line, or "" when it names none.
!macro MODE_FROM_COMMAND_LINE PREFIX
  ${GetParameters} $R0
  StrCpy $Mode ""
  ClearErrors
  ${${PREFIX}GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode "AllUsers"
  ${EndIf}
  ClearErrors
  ${${PREFIX}GetOptions} $R0 "/CurrentUser" $R1
  ${IfNot} ${Errors}
    StrCpy $Mode "CurrentUser"
  ${EndIf}
!macroend

; Writing the system's folders takes an administrator: a user who is not one is asked for
; elevation by running the installer again, elevated, in the same mode.
Function EnsureRights
  ${If} $Mode != "AllUsers"
    Return
  ${EndIf}
  UserInfo::GetAccountType
  Pop $R0
  ${If} $R0 == "Admin"
    Return
  ${EndIf}
  ${GetParameters} $R1
  ExecShell "runas" "$EXEPATH" "$R1 /AllUsers"
  Quit
FunctionEnd

; ---- pages ------------------------------------------------------------------------------

Function ModePage
  !insertmacro MUI_HEADER_TEXT "Who uses ${PRODUCT}?" "Install for every user of this computer, or only for you."
  nsDialogs::Create 1018
  Pop $R0
  ${NSD_CreateRadioButton} 0 10u 100% 12u "For all users (the system's plug-in folders; asks for an administrator)"
  Pop $AllRadio
  ${NSD_CreateRadioButton} 0 30u 100% 12u "Only for me (my own plug-in folders; no administrator needed)"
  Pop $UserRadio
  ${If} $Mode == "CurrentUser"
    ${NSD_Check} $UserRadio
  ${Else}
    ${NSD_Check} $AllRadio
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $UserRadio $R0
  ${If} $R0 == ${BST_CHECKED}
    StrCpy $Mode "CurrentUser"
  ${Else}
    StrCpy $Mode "AllUsers"
  ${EndIf}
  Call EnsureRights
  !insertmacro SET_FOLDERS
FunctionEnd

!define MUI_ABORTWARNING
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  !insertmacro MODE_FROM_COMMAND_LINE ""
  ${If} ${Silent}
  ${AndIf} $Mode == ""
    StrCpy $Mode "AllUsers"
  ${EndIf}
  ${If} ${Silent}
    Call EnsureRights
  ${EndIf}
  !insertmacro SET_FOLDERS
FunctionEnd

; ---- sections ---------------------------------------------------------------------------

Section "VST3 plug-in" SecVst3
  SetOverwrite on
  !insertmacro INSTALL_VST3 $Vst3Folder
  ; Only VST3 hosts read these; LV2 hosts find the same bank in the bundle's presets.ttl.
  !insertmacro INSTALL_PRESETS $PresetFolder
SectionEnd

Section "LV2 plug-in" SecLv2
  SetOverwrite on
  !insertmacro INSTALL_LV2 $Lv2Folder
SectionEnd

Section "CLAP plug-in" SecClap
  SetOverwrite on
  !insertmacro INSTALL_CLAP $ClapFolder
SectionEnd

; The editor is shown by Microsoft's WebView2 runtime; without it the plug-ins work all the
; same, so a missing runtime is said, never a reason to stop.
Function CheckRuntime
  SetRegView 32
  ReadRegStr $R0 HKLM "${RUNTIME_KEY}" "EBWebView"
  ${If} $R0 == ""
    ReadRegStr $R0 HKCU "${RUNTIME_KEY}" "EBWebView"
  ${EndIf}
  SetRegView 64
  ${If} $R0 == ""
    DetailPrint "The editor needs the Microsoft Edge WebView2 Runtime, which was not found: ${RUNTIME_URL}"
    MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT}'s editor needs the Microsoft Edge WebView2 Runtime, which this Windows does not have yet.$\r$\n$\r$\nThe plug-ins work without it (hosts then show their own parameter view). Get the Evergreen Runtime from:$\r$\n${RUNTIME_URL}" /SD IDOK
  ${EndIf}
FunctionEnd

; The programs list's entry, in the mode's root: HKLM for all users, HKCU for one.
!macro WRITE_UNINSTALL_ENTRY ROOT
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "URLInfoAbout" "https://korvo.digital"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$Mode'
  WriteRegStr ${ROOT} "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S /$Mode'
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD ${ROOT} "${UNINSTALL_KEY}" "NoRepair" 1
!macroend

Section "-Uninstaller"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ${If} $Mode == "AllUsers"
    !insertmacro WRITE_UNINSTALL_ENTRY HKLM
  ${Else}
    !insertmacro WRITE_UNINSTALL_ENTRY HKCU
  ${EndIf}
  Call CheckRuntime
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "korvo-yawpa.vst3 and its factory presets, for hosts that load VST3 plug-ins."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLv2} "korvo-yawpa.lv2, for hosts that load LV2 plug-ins."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} "korvo-yawpa.clap in its folder, for hosts that load CLAP plug-ins."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ---- the uninstaller --------------------------------------------------------------------

; Its mode is the one its entry was written with (the command line it was registered with);
; without one, the machine's entry decides.
Function un.onInit
  SetRegView 64
  !insertmacro MODE_FROM_COMMAND_LINE "un."
  ${If} $Mode == ""
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $Mode "CurrentUser"
    ${If} $R0 != ""
      StrCpy $Mode "AllUsers"
    ${EndIf}
  ${EndIf}
  !insertmacro SET_FOLDERS
FunctionEnd

; Only the files this version installed, and then the folders they left empty: whatever a
; user put there stays, and with it the folders that hold it.
Section "Uninstall"
  !insertmacro UNINSTALL_VST3 $Vst3Folder
  !insertmacro UNINSTALL_PRESETS $PresetFolder
  !insertmacro UNINSTALL_LV2 $Lv2Folder
  !insertmacro UNINSTALL_CLAP $ClapFolder
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$INSTDIR\.."
  ${If} $Mode == "AllUsers"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ${Else}
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
