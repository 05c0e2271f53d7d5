/*
 * Turns a failure kind and one inserted value into an error text in the user's display language,
 * and supplies the caption for the box that shows it. Both public functions look up a column from
 * the Windows user interface language and read it from constant tables; the message function also
 * picks a row by the kind's number. Nothing is cached or changed between calls, so they can be
 * called in any order. A finished text has at most 259 characters, however long the inserted path
 * is.
 */
#include "launcher.h"

#include <iterator>

namespace {

// Primary languages with texts of their own, in the column order of the tables below; English
// is column 0 and serves every other language, Japanese included.
const WORD kLanguages[10] = {9, 4, 6, 7, 10, 12, 16, 19, 20, 29};

// The captions share their column index with kLanguages and kMessageTexts, so a new language needs
// an entry at the same position in all three. The sizes are written out: a forgotten entry at the
// end would compile and leave a null pointer.
const char16_t* const kCaptions[10] = {u"Error",  u"错误",   u"Fejl", u"Fehler", u"Error",
                                       u"Erreur", u"Errore", u"Fout", u"Feil",   u"Fel"};

// Message texts of the launcher, one row a kind, one column a language, in the order of kLanguages.
const char16_t* const kMessageTexts[7][10] = {
    // LMSG_NO_MATCHING_VERSION
    {u"There is currently no matching version, Lowest Supported Version: %s", u"当前没有匹配的版本，最低支持版本：%s",
     u"Der er i øjeblikket ingen matchende version, Laveste understøttede version: %s",
     u"Es ist derzeit keine passende Version verfügbar. Niedrigste unterstützte Version: %s",
     u"Actualmente no hay ninguna versión compatible. Versión mínima compatible: %s",
     u"Aucune version correspondante n'est actuellement disponible. Version minimale requise : %s",
     u"Al momento non è disponibile una versione corrispondente. Versione minima supportata: %s",
     u"Er is momenteel geen overeenkomende versie. Laagst ondersteunde versie: %s",
     u"Det finnes for øyeblikket ingen samsvarende versjon. Laveste støttede versjon: %s",
     u"Det finns för närvarande ingen matchande version, Lägsta version som stöds: %s"},
    // LMSG_ARCH_MISMATCH
    {u"The application architecture (32/64-bit) does not match the installed runtime. Please install and use the "
     u"matching runtime version",
     u"应用程序架构（32/64 位）与已安装的运行时环境不匹配。请安装并使用匹配的运行时环境版本。",
     u"Applikationsarkitekturen (32/64-bit) matcher ikke den installerede runtime. Installer og brug venligst den "
     u"matchende runtime-version.",
     u"Die Anwendungsarchitektur (32/64-Bit) ist nicht mit der installierten Laufzeitumgebung kompatibel. Bitte "
     u"installieren und verwenden Sie die passende Laufzeitumgebungsversion",
     u"La arquitectura de la aplicación (32/64 bits) no coincide con el entorno de ejecución instalado. Instale y "
     u"utilice la versión del entorno de ejecución compatible.",
     u"L'architecture de l'application (32/64 bits) ne correspond pas à la version du runtime installée. Veuillez "
     u"installer et utiliser la version du runtime correspondante",
     u"L'architettura dell'applicazione (32/64 bit) non è compatibile con il runtime installato. Installare e "
     u"utilizzare la versione del runtime compatibile.",
     u"De applicatiearchitectuur (32/64-bit) komt niet overeen met de geïnstalleerde runtime. Installeer en gebruik de "
     u"juiste runtimeversie.",
     u"Applikasjonsarkitekturen (32/64-bit) samsvarer ikke med den installerte runtime-versjonen. Installer og bruk "
     u"den samsvarende runtime-versjonen.",
     u"Applikationsarkitekturen (32/64-bitars) matchar inte den installerade runtime-versionen. Installera och använd "
     u"matchande runtime-version"},
    // LMSG_RUNTIME_PATH_MISSING
    {u"Runtime path not exist, path: %s!", u"运行时路径不存在，路径：%s", u"Kørselssti findes ikke, sti: %s!",
     u"Laufzeitpfad nicht vorhanden, Pfad: %s!", u"La ruta de ejecución no existe. Ruta: %s.",
     u"Chemin introuvable à l 'exécution, chemin : %s !", u"Il percorso di runtime non esiste, percorso: %s!",
     u"Runtimepad bestaat niet, pad: %s!", u"Kjøretidssti finnes ikke, sti: %s!",
     u"Körtidssökväg finns inte, sökväg: %s!"},
    // LMSG_RUNTIME_PATH_MISSING_CLOUD
    {u"Runtime path not exist, path: %s!\r\nSolution: Enter the application URL in the browser to run the application.",
     u"运行时路径不存在，路径：%s！\r\n解决方法：在浏览器中输入应用程序 URL 以运行应用程序。",
     u"Kørselssti findes ikke, sti: %s!\r\nLøsning: Indtast program-URL'en i browseren for at køre programmet.",
     u"Laufzeitpfad nicht vorhanden, Pfad: %s!\r\nLösung: Geben Sie die Anwendungs-URL im Browser ein, um die "
     u"Anwendung auszuführen.",
     u"La ruta de ejecución no existe. Ruta: %s. Solución: Introduzca la URL de la aplicación en el navegador para "
     u"ejecutarla.",
     u"Chemin introuvable à l 'exécution, chemin : %s !\r\nSolution : Saisissez l'URL de l'application dans votre "
     u"navigateur pour l'exécuter.",
     u"Il percorso di runtime non esiste, percorso: %s! Soluzione: inserire l'URL dell'applicazione nel browser per "
     u"eseguirla.",
     u"Runtimepad bestaat niet, pad: %s!\r\nOplossing: Voer de URL van de toepassing in de browser in om de toepassing "
     u"te starten.",
     u"Kjøretidssti finnes ikke, sti: %s!\r\nLøsning: Skriv inn program-URL-en i nettleseren for å kjøre programmet.",
     u"Körtidssökväg finns inte, sökväg: %s!\r\nLösning: Ange program-URL:en i webbläsaren för att köra programmet."},
    // LMSG_DLL_MISSING
    {u"The program can't start because %s is missing from your computer.", u"程序无法启动，因为您的计算机缺少 %s。",
     u"Programmet kan ikke starte, fordi %s mangler på din computer.",
     u"Das Programm kann nicht gestartet werden, da %s auf Ihrem Computer fehlt.",
     u"El programa no se puede iniciar porque %s no se encuentra en su equipo.",
     u"Impossible de démarrer le programme car %s est introuvable sur votre ordinateur.",
     u"Il programma non può essere avviato perché %s non è presente nel computer.",
     u"Het programma kan niet starten omdat %s ontbreekt op uw computer.",
     u"Programmet kan ikke starte fordi %s mangler på datamaskinen din.",
     u"Programmet kan inte starta eftersom %s saknas på din dator."},
    // LMSG_VM_MISSING_CLOUD
    {u"The qvrun.dll file not exist, path: %s!\r\nSolution: Enter the application URL in the browser to run the "
     u"application.",
     u"qvrun.dll 文件不存在，路径：%s！\r\n解决方法：在浏览器中输入应用程序 URL 以运行应用程序。",
     u"Qvrun.dll-filen findes ikke, sti: %s!\r\nLøsning: Indtast program-URL'en i browseren for at køre programmet.",
     u"Die Datei qvrun.dll ist nicht vorhanden, Pfad: %s!\r\nLösung: Geben Sie die Anwendungs-URL im Browser ein, um "
     u"die Anwendung auszuführen.",
     u"El archivo qvrun.dll no existe. Ruta: %s. Solución: Introduzca la URL de la aplicación en el navegador para "
     u"ejecutarla.",
     u"Fichier qvrun.dll introuvable, chemin : %s !\r\nSolution : Saisissez l'URL de l'application dans votre "
     u"navigateur pour l'exécuter.",
     u"Il file qvrun.dll non esiste, percorso: %s! Soluzione: inserire l'URL dell'applicazione nel browser per "
     u"eseguirla.",
     u"Het bestand qvrun.dll bestaat niet, pad: %s!\r\nOplossing: Voer de URL van de toepassing in de browser in om de "
     u"toepassing te starten.",
     u"qvrun.dll-filen finnes ikke, sti: %s!\r\nLøsning: Skriv inn program-URL-en i nettleseren for å kjøre programmet",
     u"Filen qvrun.dll finns inte, sökväg: %s!\r\nLösning: Ange program-URL:en i webbläsaren för att köra programmet."},
    // LMSG_LOAD_FAILED
    {u"Load library failed! dll name: qvrun.dll, runtime path:\r\n%s",
     u"加载库失败！dll 名称：qvrun.dll，运行时路径：\r\n%s",
     u"Indlæsning af bibliotek mislykkedes! dll-navn: qvrun.dll, kørselssti:\r\n%s",
     u"Bibliothek konnte nicht geladen werden! DLL-Name: qvrun.dll, Laufzeitpfad:\r\n%s",
     u"¡Error al cargar la biblioteca! Nombre de la DLL: qvrun.dll, ruta de ejecución:\r\n%s",
     u"Échec du chargement de la bibliothèque ! Nom de la DLL : qvrun.dll, chemin d'exécution:\r\n%s",
     u"Caricamento della libreria non riuscito! Nome della DLL: qvrun.dll, percorso di runtime:\r\n%s",
     u"Bibliotheek laden mislukt! DLL-naam: qvrun.dll, runtimepad:\r\n%s",
     u"Lasting av bibliotek mislyktes! dll-navn: qvrun.dll, kjøretidssti:\r\n%s",
     u"Inläsning av bibliotek misslyckades! dll-namn: qvrun.dll, körtidssökväg:\r\n%s"},
};

// Only the primary language counts, so regional variants share a column. Austrian German has the
// identifier 0x0C07; its low ten bits are 7, which stands at index 3, the German column.
// Traditional Chinese likewise gets the simplified texts of column 1, because both have primary
// language 4.
size_t LanguageColumn() {
  WORD primary = PRIMARYLANGID(GetUserDefaultUILanguage());
  for (size_t i = 0; i < std::size(kLanguages); ++i)
    if (kLanguages[i] == primary) return i;
  // A language without a column ends here. The result is thus a valid index for both tables, and
  // callers need no check.
  return 0;
}

}  // namespace

// The pointer leads into a constant table: it stays valid for the life of the process and must not
// be freed. The language is looked up on each call by the same rule as for the message, so caption
// and text agree.
const char16_t* ErrorBoxCaption() { return kCaptions[LanguageColumn()]; }

void FormatLaunchMessage(const std::u16string& argument, std::u16string& messageText,
                         const std::u16string& requiredVersion, int kind) {
  // The kind arrives as a plain int and becomes a row index, so values outside 0 to 6 are turned
  // away first. messageText then keeps what it held before; a caller that tests it for emptiness
  // should pass it in empty. A new kind needs a row, a larger table size and a new upper bound
  // here.
  if (kind < LMSG_NO_MATCHING_VERSION || kind > LMSG_LOAD_FAILED) return;
  // The enum value is the row number itself, so the rows must stay in enum order. The chosen text
  // serves as a format with exactly one argument: a row may hold one %s or none, as the
  // architecture row does, but a second would read an argument that was not passed. A literal
  // percent sign must be doubled.
  const char16_t* format = kMessageTexts[kind][LanguageColumn()];
  // Only the version message shows the required version; the other kinds show `argument`, which is
  // a folder or a library name depending on the kind.
  const std::u16string& value = kind == LMSG_NO_MATCHING_VERSION ? requiredVersion : argument;
  WCHAR buffer[kErrorTextSize];
  // The message buffer holds 259 characters: a longer text is cut, never overrun.
  _snwprintf(buffer, kErrorTextSize - 1, format, value.c_str());
  // _snwprintf writes no terminator when the text fills all 259 places, so the last one is set by
  // hand. In English the missing path message has 30 characters before the path and one after it:
  // a path of 228 characters just fits, one of 229 loses the exclamation mark, and a longer one
  // loses its own end.
  buffer[kErrorTextSize - 1] = 0;
  // Assigned last, so `argument` may be the same string as messageText.
  messageText = buffer;
}
