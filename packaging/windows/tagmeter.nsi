; The tagmeter installer for 64-bit Windows: the files of the zip into Program Files\tagmeter, a Start-menu
; folder with tagmeter, the README and the uninstaller, and an entry in Apps & Features.
;   makensis -DVERSION=1.0.0 -DSTAGE=<the zip's files> -DUNINSTALL_LIST=<their Delete lines> -DOUTFILE=<installer> tagmeter.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\tagmeter"

Name "tagmeter ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\tagmeter"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin

!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "tagmeter"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\tagmeter"
  CreateShortcut "$SMPROGRAMS\tagmeter\README.lnk" "$INSTDIR\README.md"
  CreateShortcut "$SMPROGRAMS\tagmeter\Uninstall tagmeter.lnk" "$INSTDIR\uninstall.exe"
  ; tagmeter writes MemoryDump.txt and Measurements.csv into the folder it starts in, and Program Files is not
  ; writable for users: the Start-menu entry starts it in the public Documents (a shortcut starts in $OUTDIR).
  SetOutPath "$DOCUMENTS\tagmeter"
  CreateShortcut "$SMPROGRAMS\tagmeter\tagmeter.lnk" "$INSTDIR\tagmeter.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "tagmeter"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Orvane GmbH"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ; Only what the installer put there: vendor DLLs copied beside tagmeter.exe and the measurements in the public
  ; Documents stay.
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir /r "$SMPROGRAMS\tagmeter"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
