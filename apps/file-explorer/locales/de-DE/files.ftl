# Dateien — deutsche Übersetzung (de-DE).
# Variablen und Selektorzweige müssen strukturell mit en-US übereinstimmen: jede Nachricht
# nutzt genau die Variablen ihrer englischen Vorlage und hat dort einen Selektor, wo diese einen hat.

files-time-unknown = unbekannter Zeitpunkt

## Keyboard shortcuts

files-shortcuts-title = Tastenkürzel
files-shortcuts-summary = Bedienung von Dateien mit der Tastaturkonvention des aktuellen Desktops
files-shortcuts-primary = Primäre Zusatztaste: Strg auf den meisten Desktops, Befehlstaste unter macOS
files-shortcuts-navigate = Auswahl bewegen: ↑ / ↓ · Bereich auswählen: Umschalt + ↑ / ↓
files-shortcuts-grid = Rasternavigation: ← / → seitwärts; ↑ / ↓ zeilenweise
files-shortcuts-open = Auswahl öffnen: Eingabe · umbenennen: F2 · in den Papierkorb: Entf
files-shortcuts-location = Ort bearbeiten: Primär + L · aktualisieren: F5
files-shortcuts-new-folder = Neuer Ordner: Primär + Umschalt + N
files-shortcuts-edit = Kopieren, ausschneiden, einfügen, Papierkorb rückgängig, alles auswählen: Primär + C / X / V / Z / A
files-shortcuts-hidden = Versteckte Dateien ein- oder ausblenden: Primär + H
files-shortcuts-size = Elementgröße ändern: Primär + + / − · Größe zurücksetzen: Primär + 0
files-shortcuts-context = Kontextmenü: Menütaste oder Rechtsklick
files-shortcuts-close = Diese Übersicht zeigen: ? oder F1 · Blätter und Menüs schließen: Escape
files-shortcuts-search = Suchen: Primär + F, oder einfach einen Namen tippen
files-shortcuts-focus = Fokus bewegen: Tab / Umschalt + Tab · nächster Bereich: F6 · zurück zur Liste: Escape

## Availability actions and status

files-keep-offline = Offline verfügbar halten
files-use-automatic-storage = Automatische Speicherverwaltung verwenden
files-pinned-by-parent = Durch übergeordneten Ordner offline gehalten
files-retry-download = Download wiederholen
files-free-local-space = Lokalen Speicher freigeben
files-no-pin-needed = Die ausgewählten Elemente werden bereits offline verfügbar gehalten
files-no-direct-pin = Die ausgewählten Elemente werden durch ihren übergeordneten Ordner offline gehalten

files-keeping-offline =
    { $count ->
        [one] { $count } Element wird offline verfügbar gehalten
       *[other] { $count } Elemente werden offline verfügbar gehalten
    }

files-using-automatic =
    { $count ->
        [one] Automatische Speicherverwaltung wird für { $count } Element verwendet
       *[other] Automatische Speicherverwaltung wird für { $count } Elemente verwendet
    }

files-offline-policy-failed = Offline-Verfügbarkeit konnte nicht geändert werden: { $errors }
files-no-retryable-transfer = Kein ausgewähltes Element hat eine Übertragung, die wiederholt werden kann

files-retrying-transfers =
    { $count ->
        [one] { $count } Übertragung wird wiederholt…
       *[other] { $count } Übertragungen werden wiederholt…
    }

files-retry-failed = Übertragungen konnten nicht wiederholt werden: { $errors }
files-no-local-space-releasable = Für die ausgewählten Elemente kann kein lokaler Speicher freigegeben werden

files-freeing-local-space =
    { $count ->
        [one] Lokaler Speicher für { $count } Element wird freigegeben…
       *[other] Lokaler Speicher für { $count } Elemente werden freigegeben…
    }

files-free-local-space-failed = Lokaler Speicher konnte nicht freigegeben werden: { $errors }
files-eviction-needs-confirmation = Einige Elemente erfordern eine Bestätigung, bevor ihre lokale Kopie entfernt wird
files-destructive-eviction-title = Lokale Kopien entfernen?

files-destructive-eviction-summary =
    { $count ->
        [one] Für { $count } ausgewählte Datei konnte keine andere aktuelle, dauerhafte Kopie nachgewiesen werden.
       *[other] Für { $count } ausgewählte Dateien konnte keine andere aktuelle, dauerhafte Kopie nachgewiesen werden.
    }

files-destructive-eviction-no-replica = Kein anderes Gerät und kein Server hat eine dauerhafte Kopie dieser Dateien bestätigt.
files-destructive-eviction-loss = Beim Entfernen der lokalen Kopie können Änderungen verloren gehen, die nur auf diesem Gerät vorhanden sind.
files-destructive-eviction-protected = Dateien mit nicht synchronisierten Änderungen bleiben geschützt und werden übersprungen.
files-destructive-eviction-confirm = Lokale Kopien entfernen

files-destructive-eviction-started =
    { $count ->
        [one] Erzwungenes lokales Entfernen für { $count } Element gestartet.
       *[other] Erzwungenes lokales Entfernen für { $count } Elemente gestartet.
    }

files-permanent-delete-title =
    { $count ->
        [one] { $count } Element endgültig löschen?
       *[other] { $count } Elemente endgültig löschen?
    }

files-permanent-delete-summary =
    { $count ->
        [one] { $count } ausgewähltes Element wird aus dem Papierkorb entfernt.
       *[other] Die ausgewählten { $count } Elemente werden aus dem Papierkorb entfernt.
    }

files-permanent-delete-loss = Dies kann nicht rückgängig gemacht werden.
files-permanent-delete-confirm = Endgültig löschen
files-empty-trash-title = Papierkorb leeren?

files-empty-trash-summary =
    { $count ->
        [one] { $count } Element wird aus dem Papierkorb entfernt.
       *[other] Alle { $count } Elemente werden aus dem Papierkorb entfernt.
    }

files-empty-trash-confirm = Papierkorb leeren

## Properties and availability sheet

files-property-collaborative-record = Gemeinsamer Datensatz: { $record }
files-property-content = Inhalt: { $hash }
files-residency-metadata-only = nur Metadaten
files-residency-partly-local = teilweise lokal ({ $bytes } Bytes)
files-residency-local = lokal ({ $bytes } Bytes)
files-property-on-device = Auf diesem Gerät: { $state }

files-property-sharing =
    { $count ->
        [one] Freigabe: { $count } aktive Berechtigung
       *[other] Freigabe: { $count } aktive Berechtigungen
    }

files-property-history = Verlauf: { $versions ->
        [one] { $versions } Version
       *[other] { $versions } Versionen
    }, { $conflicts ->
        [one] { $conflicts } offener Konflikt
       *[other] { $conflicts } offene Konflikte
    }

files-properties-collab-summary = Details dieser gemeinsamen Datei
files-availability-title = Verfügbarkeit von „{ $name }“
files-availability-title-short = Verfügbarkeit…
files-not-stored = Nicht auf diesem Gerät gespeichert
files-partly-stored = Teilweise auf diesem Gerät gespeichert ({ $bytes } Bytes)
files-stored = Auf diesem Gerät gespeichert ({ $bytes } Bytes)
files-kept-offline-parent = Durch einen übergeordneten Ordner offline gehalten
files-kept-offline = Offline verfügbar gehalten
files-automatic-storage = Automatische Speicherverwaltung
files-replica-unverified = Repliken noch nicht überprüft

files-replica-counts =
    { $reachable } erreichbar, { $durable ->
        [one] { $durable } dauerhafte Replik
       *[other] { $durable } dauerhafte Repliken
    }

files-transfer-state = Übertragung: { $state }
files-transfer-idle = inaktiv
files-transfer-queued = in Warteschlange
files-transfer-downloading = wird heruntergeladen
files-transfer-uploading = wird hochgeladen
files-transfer-verifying = wird überprüft

## Sharing

files-search-collaborative-records = Gemeinsame Datensätze
files-search-record-provenance = { $path } · Datensatz { $record }
files-search-title = Suchen
files-search-placeholder = Diesen Ordner, Orte, Datensätze und Konten durchsuchen
files-search-hint = Tippen Sie einen Teil eines Namens: zuerst dieser Ordner, dann Orte, gemeinsame Datensätze und entfernte Konten
files-search-in-folder = In „{ $name }“
files-search-more = { $count } weitere nicht gezeigt · tippen Sie weiter, um die Suche einzugrenzen
files-search-nothing = Nichts gefunden für „{ $query }“
files-search-indexing = Der Index der gemeinsamen Datensätze wird noch gelesen…
files-search-gone = Dieses Ergebnis ist nicht mehr vorhanden
files-copy-one-time-link = Einmal-Link kopieren
files-share-composer-named = Mit { $person } teilen · { $permission } · { $expiry }
files-share-composer-link = Link erstellen · { $permission } · { $expiry } · { $uses }
files-share-choice-view = Darf ansehen
files-share-choice-edit = Darf bearbeiten
files-share-choice-day = Für einen Tag
files-share-choice-week = Für eine Woche
files-share-choice-month = Für einen Monat
files-share-choice-never = Ohne Ablauf
files-share-choice-one-use = Einmalige Nutzung
files-share-choice-bounded-uses = Bis zu { $count } Nutzungen
files-share-creating = Freigabe wird erstellt…
files-share-invalid-options = Diese Freigabeoptionen sind ungültig
files-share-link-needs-expiry = Freigabelinks benötigen einen Ablaufzeitpunkt
files-share-invalid-uses = Freigabelinks benötigen ein Nutzungslimit von 1 bis 1.000
files-share-recipient-unreachable = Diese Person hat kein Gerät, das die Freigabe empfangen kann
files-sharing-access = Freigabe & Zugriff…
files-share-with = Mit { $person } teilen
files-revoke-subject = Zugriff für { $subject } widerrufen
files-shared-link = Geteilter Link
files-share-link-pending = Ein Freigabelink wird bereits erstellt
files-share-change-pending = Eine andere Freigabeänderung läuft noch
files-select-collaborative-file = Wählen Sie eine gemeinsame Datei zum Teilen aus
files-select-shared-file = Wählen Sie eine freigegebene Datei aus
files-sharing-unavailable = Für dieses Element ist keine Freigabe verfügbar
files-creating-one-use-link = Einmal-Link wird erstellt…
files-share-with-progress = Wird mit { $person } geteilt…
files-revoking-access = Zugriff wird widerrufen…
files-not-shared = Nicht freigegeben
files-anyone-link = Alle mit dem Link
files-can-view = darf ansehen
files-can-edit = darf bearbeiten
files-grant-active = aktiv
files-grant-expired = abgelaufen
files-grant-revoked = widerrufen
files-grant-exhausted = aufgebraucht
files-no-expiry = kein Ablauf
files-expires = gültig bis { $time }
files-share-grant-line = { $subject } · { $permission } · { $status } · { $expiry }
files-sharing-title = Freigabe von „{ $name }“
files-certified-devices = Zertifizierte Geräte von { $person }: { $devices }
files-certified-device-detail = { $device } · Schlüssel { $fingerprint } · { $capabilities } · ausgestellt { $issued } · { $expiry }
files-device-cap-own = Eigentümer
files-device-cap-admit = nimmt Geräte auf
files-device-cap-host = Host
files-device-cap-read-all = liest alle Datensätze
files-device-cap-member = Mitglied

files-sharing-summary =
    { $count ->
        [one] { $count } aktive Berechtigung; kopierte Daten können nicht zurückgerufen werden
       *[other] { $count } aktive Berechtigungen; kopierte Daten können nicht zurückgerufen werden
    }

files-link-copied = Link in die Zwischenablage kopiert
files-share-created = Freigabe erstellt
files-share-created-pending = Mit { $person } geteilt; Zustellung ausstehend
files-share-created-delivered = Mit { $person } geteilt
files-access-revoked = Zugriff widerrufen
files-share-inactive = Diese Freigabe war bereits inaktiv

## History and conflict resolution

files-version-history = Versionsverlauf…
files-restore-previous = Vorherige Version wiederherstellen
files-resolve-keep-current = Konflikt { $conflict } lösen: Aktuelle behalten
files-resolve-use-other = Konflikt { $conflict } lösen: Version von { $device } verwenden
files-history-version-line = { $action } · { $time } · von { $person } · Gerät { $device }
files-history-older = Ältere Versionen werden nicht angezeigt
files-conflict-needs-review = muss geprüft werden
files-conflict-resolved-strategy = gelöst: { $strategy }
files-conflict-resolved = gelöst
files-strategy-keep-current = Aktuelle behalten
files-strategy-use-other = Andere verwenden
files-strategy-keep-both = Beide behalten
files-strategy-merge = Zusammenführen

files-conflict-line = Konflikt { $conflict } · { $count ->
        [one] { $count } Version
       *[other] { $count } Versionen
    } · { $state }

files-conflict-resolve-hint = Lösen Sie ihn über das Kontextmenü: aktuelle Version behalten oder die andere verwenden.
files-conflict-unsupported-hint = Das Zusammenführen beider Versionen wird nur für Textdateien angeboten.
files-history-title = Verlauf von „{ $name }“

files-history-summary = { $versions ->
        [one] { $versions } Version
       *[other] { $versions } Versionen
    }, { $heads ->
        [one] { $heads } aktuelle Spitze
       *[other] { $heads } aktuelle Spitzen
    }

files-history-change-pending = Eine andere Verlaufsänderung läuft noch
files-select-file-with-history = Wählen Sie eine Datei mit Versionsverlauf aus
files-version-restored = Version wiederhergestellt
files-restoring-version = Version wird wiederhergestellt…
files-keeping-current = Aktuelle Version wird behalten…
files-applying-other = Andere Version wird übernommen…
files-merging-versions = Versionen werden zusammengeführt…
files-merge-review-menu = Zusammenführung prüfen
files-merge-review-title = Zusammenführung von „{ $name }“ prüfen
files-merge-review-summary = Beide Änderungen vor dem Zusammenführen vergleichen
files-merge-review-checking = Es wird geprüft, ob sich beide Änderungen sauber zusammenführen lassen…
files-merge-review-checking-detail = Morv vergleicht beide Änderungen mit ihrer gemeinsamen Basis. Währenddessen wird nichts geändert.
files-merge-review-safe = Beide Änderungen können sicher zusammengeführt werden.
files-merge-review-needs-review = Diese Änderungen müssen manuell geprüft werden.
files-merge-review-unavailable = Die Zusammenführungsprüfung ist für diesen Konflikt nicht verfügbar.
files-merge-review-no-apply = Es wird nichts automatisch zusammengeführt.
files-merge-review-incoming = Eingehende Änderung von Gerät { $device }
files-merge-review-diff = Unterschiede zwischen beiden Änderungen
files-merge-review-guard = Morv prüft die genaue Basis und beide Versionen unmittelbar vor dem Speichern erneut. Überlappen sich die Änderungen oder haben sie sich verändert, wird nichts zusammengeführt.
files-merge-review-undo = Die vorherige Version lässt sich danach über den Verlauf wiederherstellen.
files-merge-apply-safe = Beide Änderungen zusammenführen
files-merge-apply-safe-detail = Das Ergebnis wird als neue Version gespeichert.
files-conflict-workflow-required = Dieser Konflikt muss über seinen Prüfablauf gelöst werden.
files-conflict-resolved-signed = Konflikt gelöst
files-history-change-saved = Verlaufsänderung gespeichert
files-history-action-created = Erstellt
files-history-action-edited = Bearbeitet
files-history-action-renamed = Umbenannt
files-history-action-moved = Verschoben
files-history-action-deleted = Gelöscht
files-history-action-conflict-resolved = Konflikt gelöst
files-history-action-restored = Wiederhergestellt
files-history-action-changed = Geändert
files-history-current-version = { $action } · Aktuelle Version
files-history-timeline-detail = { $person } · { $time }
files-history-preview-title = Versionsvorschau
files-history-compare-title = Vergleich mit der aktuellen Version
files-history-selected-action = Aktion: { $action }
files-history-selected-by = Von: { $person }
files-history-selected-at = Zeit: { $time }
files-history-version-id = Version: { $id }
files-history-content-identity = Inhalt: { $hash }
files-history-metadata-identity = Metadaten: { $hash }
files-history-no-content = kein Inhalt
files-history-compare-content = Inhalt: { $state }
files-history-compare-metadata = Metadaten: { $state }
files-history-same = wie in der aktuellen Version
files-history-different = anders als in der aktuellen Version
files-history-show-activity = Aktivität anzeigen
files-history-compare = Vergleichen
files-history-hide-compare = Vergleich ausblenden
files-history-restore-selected = Diese Version wiederherstellen
files-history-current-version-label = Aktuelle Version
files-history-timeline-a11y = Versionszeitleiste
files-history-timeline-a11y-item = { $action } von { $person }, { $time }

## Accessible collaborative state

files-a11y-transfer-failed = Übertragung fehlgeschlagen
files-a11y-transfer-queued = Übertragung in Warteschlange
files-a11y-downloading = Wird heruntergeladen
files-a11y-uploading = Wird hochgeladen
files-a11y-verifying = Wird überprüft
files-a11y-online-only = Nur online
files-a11y-partly-offline = Teilweise offline verfügbar
files-a11y-available-offline = Offline verfügbar
files-a11y-kept-offline-parent = Durch übergeordneten Ordner offline gehalten
files-a11y-kept-offline = Offline verfügbar gehalten
files-a11y-replica-unknown = Replikationsstatus unbekannt
files-a11y-durably-replicated = Dauerhaft repliziert
files-a11y-not-durably-replicated = Nicht dauerhaft repliziert

files-a11y-shared-recipients =
    { $count ->
        [one] Für { $count } Empfänger freigegeben
       *[other] Für { $count } Empfänger freigegeben
    }

files-a11y-version-conflict = Versionskonflikt

## Service and received-share errors/status

files-history-encode-failed = Die Verlaufsanfrage konnte nicht kodiert werden
files-history-request-too-large = Die Verlaufsanfrage ist zu groß
files-history-restore-failed = Die Version konnte nicht wiederhergestellt werden: { $error }
files-conflict-strategy-unsupported = Diese Konfliktstrategie wird nicht unterstützt
files-conflict-encode-failed = Die Konfliktanfrage konnte nicht kodiert werden
files-conflict-request-too-large = Die Konfliktanfrage ist zu groß
files-conflict-resolve-failed = Der Konflikt konnte nicht gelöst werden: { $error }
files-share-wrong-response = Der Freigabedienst hat unerwartet geantwortet
files-share-runtime-failed = Die Freigabeanfrage konnte nicht gestartet werden: { $error }
files-share-unavailable-error = Der Freigabedienst ist nicht verfügbar: { $error }
files-share-encode-failed = Die Freigabeanfrage konnte nicht kodiert werden: { $error }
files-share-request-too-large = Die Freigabeanfrage ist zu groß
files-share-request-failed = Die Freigabeanfrage konnte nicht gesendet werden: { $error }
files-share-flush-failed = Die Freigabeanfrage konnte nicht vollständig gesendet werden: { $error }
files-share-no-response = Der Freigabedienst hat nicht geantwortet: { $error }
files-share-response-too-large = Die Antwort des Freigabedienstes hat eine ungültige Größe
files-share-response-truncated = Die Antwort des Freigabedienstes war unvollständig: { $error }
files-share-response-invalid = Die Antwort des Freigabedienstes konnte nicht gelesen werden: { $error }
files-share-refused = Der Freigabedienst hat die Anfrage abgelehnt ({ $code })
files-received-refused = Das geteilte Element wurde abgelehnt ({ $code })
files-received-retry-refused = Das geteilte Element wurde erneut abgelehnt; versuchen Sie es später
files-received-wrong-response = Der Dateidienst hat unerwartet geantwortet
files-received-runtime-failed = Das Öffnen des geteilten Elements konnte nicht gestartet werden: { $error }
files-received-encode-failed = Die Anfrage für das geteilte Element konnte nicht kodiert werden
files-received-request-too-large = Die Anfrage für das geteilte Element hat eine ungültige Größe
files-received-unavailable = Der Dateidienst ist nicht verfügbar
files-received-no-response = Der Dateidienst hat nicht geantwortet
files-received-response-too-large = Die Antwort des Dateidienstes hat eine ungültige Größe
files-received-response-truncated = Die Antwort des Dateidienstes war unvollständig
files-received-response-invalid = Die Antwort des Dateidienstes konnte nicht gelesen werden
files-received-not-available = Der Dateidienst läuft nicht
files-received-fd-clone-failed = Die Verbindung zum Dateidienst konnte nicht verwendet werden
files-received-fd-invalid = Die Verbindung zum Dateidienst ist ungültig
files-received-file = Geteilte Datei geöffnet
files-received-mount-starting = Geteilter Ordner wird geöffnet…
files-received-admitted = Geteiltes Element angenommen
files-received-link-read-failed = Der Freigabelink konnte nicht gelesen werden
files-received-link-too-large = Der Freigabelink ist zu lang
files-received-link-invalid-text = Der Freigabelink ist kein gültiger Text
files-received-link-empty = Der Freigabelink ist leer
files-received-link-timeout = Der Freigabelink kam nicht rechtzeitig an; ohne ihn geöffnet

## Application chrome and navigation

files-app-title = Dateien
files-window-title = { $folder } — { files-app-title }
files-back = Zurück
files-forward = Vorwärts
files-up = Einen Ordner nach oben
files-view-list = Liste
files-view-grid = Raster
files-sort-by = Sortieren nach
files-view-options = Ansichtsoptionen
files-path-placeholder = Pfad eingeben, z. B. ~/Dokumente
files-place-home = Persönlicher Ordner
files-place-favourites = Favoriten
files-place-favorites = Favoriten
files-place-system = System
files-place-root = Wurzelverzeichnis
files-place-trash = Papierkorb
files-place-workspace = Arbeitsbereich
files-place-documents = Dokumente
files-place-downloads = Downloads
files-place-pictures = Bilder
files-place-music = Musik
files-place-videos = Videos

## List, empty/error state and accessibility

files-column-name = Name
files-column-size = Größe
files-column-modified = Geändert
files-try-again = Erneut versuchen
files-loading = Wird geladen…
files-loading-folder = „{ $path }“ wird geladen…
files-loading-title = Ordner wird geladen…
files-loading-detail = „{ $path }“ wird gelesen
files-directory-read-failed = Dieser Ordner konnte nicht gelesen werden: { $error }
files-load-error-title = Ordner kann nicht geöffnet werden
files-load-error-detail = „{ $path }“ konnte nicht geöffnet werden: { $error }
files-a11y-load-error = Der Ordner konnte nicht geladen werden: { $error }
files-a11y-panel-details = { $title }: { $details }
files-a11y-dialog-close = { $summary }. Zum Schließen Escape drücken.
files-a11y-activity = Aktivität
files-a11y-current-folder = Aktueller Ordner: { $path }
files-a11y-places = Orte
files-a11y-favourite = Favorit
files-a11y-system-location = Systemort
files-a11y-place-description = { $section }: { $path }
files-a11y-breadcrumbs = Ordnerpfad
files-a11y-current-breadcrumb = Aktueller Ordner { $path }
files-a11y-open-folder = { $path } öffnen
files-empty-trash = Der Papierkorb ist leer
files-empty-folder = Dieser Ordner ist leer

files-item-count =
    { $count ->
        [one] { $count } Element
       *[other] { $count } Elemente
    }

files-selected-count = { $base }  ·  { $count } ausgewählt
files-a11y-list = Dateien
files-a11y-folder = Ordner
files-a11y-file = Datei, { $size }
files-new-name-placeholder = Neuer Name

## Properties

files-property-type = Typ: { $type }
files-property-location = Ort: { $location }
files-property-size = Größe: { $size }
files-property-modified = Geändert: { $time }
files-property-dimensions = Abmessungen: { $width } × { $height } px
files-property-duration = Dauer: { $duration }
files-property-pages = Seiten: { $count }
files-property-codec = Codec: { $codec }
files-property-container = Container: { $container }
files-property-unknown = unbekannt
files-properties-title = Eigenschaften von „{ $name }“
files-properties-summary = Details zu diesem Element

## Ordinary operation results

files-new-folder-default-name = Neuer Ordner
files-created-folder = Ordner erstellt
files-new-folder-failed = Ordner konnte nicht erstellt werden: { $error }
files-open-failed = „{ $name }“ konnte nicht geöffnet werden: { $error }
files-open-no-application = Keine Anwendung ist zum Öffnen von „{ $name }“ eingerichtet
files-terminal-failed = Das Terminal konnte nicht geöffnet werden: { $error }

files-permanently-deleted =
    { $count ->
        [one] { $count } Element wurde endgültig gelöscht
       *[other] { $count } Elemente wurden endgültig gelöscht
    }

files-delete-failed = Löschen fehlgeschlagen: { $error }

files-moved-to-trash =
    { $count ->
        [one] { $count } Element wurde in den Papierkorb verschoben
       *[other] { $count } Elemente wurden in den Papierkorb verschoben
    }

files-restored =
    { $count ->
        [one] { $count } Element wurde wiederhergestellt
       *[other] { $count } Elemente wurden wiederhergestellt
    }

files-undo-move-trash = In den Papierkorb verschieben rückgängig machen

files-undo-trash-restored =
    { $count ->
        [one] { $count } Element wiederhergestellt
       *[other] { $count } Elemente wiederhergestellt
    }

files-undo-trash-unavailable = Nichts rückgängig zu machen
files-undo-trash-failed = Rückgängig machen fehlgeschlagen: { $error }
files-restore-failed = Wiederherstellen fehlgeschlagen: { $error }
files-trash-already-empty = Der Papierkorb ist bereits leer
files-emptied-trash = Papierkorb geleert ({ $count } entfernt)
files-empty-trash-failed = Papierkorb konnte nicht geleert werden: { $error }
files-trash-no-new-items = In den Papierkorb kann nur verschoben werden; Kopieren oder Erstellen ist dort nicht möglich
files-trash-move-inside = In die Ordner des Papierkorbs kann nichts verschoben werden; verwenden Sie „In den Papierkorb verschieben“
files-trash-items-stay = Objekte im Papierkorb lassen sich nur mit „Wiederherstellen“ herausholen
files-trash-no-renames = Objekte in einem Ordner im Papierkorb lassen sich nicht umbenennen; verschieben Sie sie zuerst heraus
files-trash-busy = Der Papierkorb ist noch mit einem früheren Vorgang beschäftigt

files-copied =
    { $count ->
        [one] { $count } Element wurde kopiert
       *[other] { $count } Elemente wurden kopiert
    }

files-cut =
    { $count ->
        [one] { $count } Element wurde ausgeschnitten
       *[other] { $count } Elemente wurden ausgeschnitten
    }

files-created-file = Datei erstellt
files-new-file-failed = Datei konnte nicht erstellt werden: { $error }
files-added-favourite = Zu Favoriten hinzugefügt
files-removed-favourite = Aus Favoriten entfernt
files-favourite-path-unsupported = Dieser Ordner kann kein Favorit sein: Sein Pfad enthält einen Zeilenumbruch, Leerzeichen am Ende oder Bytes, die kein Text sind
files-favourites-full = Die Favoritenliste ist voll; entfernen Sie zuerst einen Favoriten
files-favourites-too-large = die Favoritenliste ist größer, als ihre Datei sein darf
files-favourites-not-saved = Die Favoriten konnten nicht gespeichert werden ({ $reason }); die Änderung gilt, bis das Fenster geschlossen wird
files-favourites-file-kept = Die Favoritendatei konnte nicht gelesen werden ({ $reason }) und bleibt unverändert; die Änderung gilt, bis das Fenster geschlossen wird
files-moved-with-failures = { $moved } nach „{ $destination }“ verschoben ({ $failed } fehlgeschlagen)

files-moved-to-folder =
    { $count ->
        [one] { $count } Element wurde nach „{ $destination }“ verschoben
       *[other] { $count } Elemente wurden nach „{ $destination }“ verschoben
    }

files-nothing-to-move = Nichts zu verschieben

files-pasted =
    { $count ->
        [one] { $count } Element wurde eingefügt
       *[other] { $count } Elemente wurden eingefügt
    }

files-pasted-with-failures = { $count } eingefügt, { $failed } fehlgeschlagen: „{ $name }“: { $error }
files-paste-failed = „{ $name }“ konnte nicht eingefügt werden: { $error }
files-paste-failed-more = „{ $name }“ konnte nicht eingefügt werden: { $error } (und { $more } weitere)
files-paste-into-itself = „{ $name }“ kann nicht in sich selbst eingefügt werden
files-renamed = Umbenannt
files-rename-failed = Umbenennen fehlgeschlagen: { $error }

## Context, view and sort menus

files-menu-open = Öffnen
files-action-reveal = In Dateien zeigen
files-menu-restore = Wiederherstellen
files-menu-delete-permanently = Endgültig löschen
files-menu-empty-trash = Papierkorb leeren
files-menu-rename = Umbenennen
files-action-rename-prompt = Neuer Name
files-menu-cut = Ausschneiden
files-menu-copy = Kopieren
files-menu-properties = Eigenschaften…
files-menu-paste = Einfügen
files-menu-new-folder = Neuer Ordner
files-menu-new-file = Neue Datei  ›
files-menu-new-folder-not-in-trash = Neuer Ordner (im Papierkorb nicht möglich)
files-menu-new-file-not-in-trash = Neue Datei (im Papierkorb nicht möglich)
files-menu-rename-not-in-trash = Umbenennen (im Papierkorb nicht möglich)
files-menu-cut-not-in-trash = Ausschneiden (im Papierkorb nicht möglich)
files-menu-paste-not-in-trash = Einfügen (im Papierkorb nicht möglich)
files-menu-move-trash = In den Papierkorb verschieben
files-menu-move-trash-not-in-trash = In den Papierkorb verschieben (im Papierkorb nicht möglich)
files-menu-add-favourite = Zu Favoriten hinzufügen
files-menu-remove-favourite = Aus Favoriten entfernen
files-menu-hide-hidden = Versteckte Dateien ausblenden
files-menu-show-hidden = Versteckte Dateien anzeigen
files-menu-sort-name = Nach Name sortieren
files-menu-sort-size = Nach Größe sortieren
files-menu-sort-type = Nach Typ sortieren
files-menu-sort-date = Nach Datum sortieren
files-menu-open-terminal = Terminal hier öffnen
files-menu-remote-files = Entfernte Dateien
files-sort-name = Name
files-sort-size = Größe
files-sort-type = Typ
files-sort-date = Datum
files-sort-ascending = Aufsteigend
files-sort-descending = Absteigend
files-new-from-template = Neu: { $name }
files-new-from-unnamed-template = Neue Datei
files-drag-items = { $count } Elemente

## Archives

files-archive-extract = Entpacken
files-archive-extract-here = Hier entpacken
files-archive-compress = Als ZIP komprimieren
files-archive-extract-not-in-trash = Entpacken (im Papierkorb nicht möglich)
files-archive-extract-here-not-in-trash = Hier entpacken (im Papierkorb nicht möglich)
files-archive-compress-not-in-trash = Als ZIP komprimieren (im Papierkorb nicht möglich)
files-archive-select-compress = Wählen Sie Dateien oder Ordner zum Komprimieren aus
files-archive-read-only = Archive sind schreibgeschützt; zum Ändern zuerst entpacken
files-archive-open-after-extract = Entpacken Sie das Archiv, um diese Datei zu öffnen
files-archive-select = Wählen Sie ein ZIP-, TAR- oder TAR.GZ-Archiv zum Entpacken aus

files-archive-extracted =
    { $count ->
        [one] { $count } Datei entpackt
       *[other] { $count } Dateien entpackt
    }

files-archive-extracted-partial =
    { $count ->
        [one] { $count } Datei entpackt; nicht entpackt: { $failures }
       *[other] { $count } Dateien entpackt; nicht entpackt: { $failures }
    }

files-archive-extract-failed = „{ $name }“ konnte nicht entpackt werden: { $error }
files-archive-extract-failed-several = { $count } Archive konnten nicht entpackt werden: { $failures }
files-archive-extract-failure = „{ $name }“ ({ $error })
files-archive-created = { $name } erstellt
files-archive-create-failed = Archiv konnte nicht erstellt werden: { $error }

## File-operation validation

files-folder-name-empty = Der Ordnername darf nicht leer sein
files-folder-name-slash = Der Ordnername darf kein '/' enthalten
files-name-empty = Der Name darf nicht leer sein
files-name-slash = Der Name darf kein '/' enthalten
files-no-parent = Kein übergeordneter Ordner
files-name-exists = „{ $name }“ existiert bereits
files-destination-inspect-failed = „{ $path }“ kann nicht geprüft werden: { $error }
files-destination-names-exhausted = Zu viele Dateien namens „{ $name }“ in „{ $path }“. Wählen Sie einen anderen Namen oder Ordner.
files-source-no-name = Die Quelle hat keinen Dateinamen
files-menu-send-nearby = An Gerät in der Nähe senden…
files-action-send-nearby-device = An { $device } senden
files-nearby-send-to-device = An { $device } senden
files-nearby-select-one = Wählen Sie eine Datei zum Senden aus.
files-nearby-loading-devices = Geräte in der Nähe werden gesucht…
files-nearby-no-devices = Keine Geräte in der Nähe verfügbar.
files-nearby-choose-device = Wählen Sie ein Zielgerät aus.
files-nearby-queueing = Senden wird vorbereitet…
files-nearby-accepted = Übertragung angenommen.
files-nearby-declined = Übertragung abgelehnt.
files-nearby-cancelled = Übertragung abgebrochen.
files-nearby-retrying = Übertragung wird wiederholt…
files-nearby-accept = Annehmen
files-nearby-retry = Wiederholen
files-nearby-decline = Ablehnen
files-nearby-cancel-transfer = Übertragung abbrechen
files-nearby-transfer-menu = Übertragung von „{ $name }“…
files-nearby-running-title = Übertragung von „{ $name }“
files-nearby-running-device = Mit { $device }: { $percent } % erledigt
files-nearby-consent-detail = Nehmen Sie nur Dateien von Geräten an, denen Sie vertrauen.
files-nearby-retry-detail = Die Übertragung kann erneut versucht werden.
files-nearby-offer-title = { $device } möchte eine Datei senden
files-nearby-offer-summary = Datei: „{ $name }“
files-nearby-offer-size = Übertragungsgröße: { $bytes } Bytes
files-nearby-failed-title = Übertragung fehlgeschlagen
files-nearby-failed-device = Die Übertragung mit { $device } wurde nicht abgeschlossen.
files-nearby-choose-destination = Ziel auswählen
files-nearby-no-destinations = Keine Ziele verfügbar.
files-nearby-destination-count = Verfügbare Ziele: { $count }.
files-nearby-save-to-destination = In { $destination } speichern
files-nearby-save-and-remember = Immer in { $destination } speichern
files-share-not-available = Freigeben ist hier nicht verfügbar.
files-name-invalid = Dieser Name ist nicht erlaubt
files-trash-unusable = Der Papierkorb „{ $path }“ kann nicht verwendet werden
files-trash-unavailable = Es ist kein Papierkorb verfügbar
files-trash-unavailable-for = Für „{ $path }“ ist kein Papierkorb verfügbar
files-trash-list-failed = Der Papierkorb „{ $path }“ kann nicht gelesen werden
files-trash-into-itself = Der Papierkorb kann nicht in sich selbst verschoben werden
files-trash-own-part = „{ $path }“ ist Teil eines Papierkorbs und kann nicht in den Papierkorb verschoben werden
files-trash-already-trashed = „{ $name }“ ist bereits im Papierkorb
files-trash-record-no-path = Der Papierkorb-Eintrag nennt keinen gültigen ursprünglichen Ort
files-trash-record-path-not-allowed = Der ursprüngliche Ort im Papierkorb-Eintrag ist nicht erlaubt: { $path }
files-trash-record-path-relative = Der ursprüngliche Ort im Papierkorb-Eintrag ist kein absoluter Pfad: { $path }
files-trash-record-outside-volume = Der Papierkorb-Eintrag zeigt aus seinem Datenträger hinaus: { $path }
files-trash-record-into-trash = Der Papierkorb-Eintrag zeigt in einen Papierkorb, wo das Objekt verloren ginge: { $path }
files-trash-record-unreadable = Der Papierkorb-Eintrag von „{ $name }“ kann nicht gelesen werden

## Texts said to other programs in English and shown in the window's language

files-search-remote-accounts = Konten für entfernte Dateien
files-search-record-not-indexed = Der gemeinsame Datensatz ist noch nicht erfasst
files-search-record-gone = Der gemeinsame Datensatz ist nicht mehr verfügbar
files-search-record-invalid = Ungültige Kennung eines gemeinsamen Datensatzes
files-search-place-gone = Der Ort ist nicht mehr verfügbar
files-remote-account-gone = Das Konto für entfernte Dateien ist nicht mehr verfügbar
files-remote-account-disabled = Das Konto für entfernte Dateien ist deaktiviert
files-remote-operation-missing = Die entfernte Dateioperation fehlt
files-remote-account-id-missing = Die Kennung des entfernten Kontos fehlt
files-remote-operation-busy = Eine entfernte Dateioperation läuft bereits
files-remote-file-gone = Die entfernte Datei ist nicht mehr verfügbar
files-remote-operation-invalid = Ungültige entfernte Dateioperation
files-remote-unavailable = Dieses Konto für entfernte Dateien ist nicht verfügbar
files-remote-sign-in-needed = Melden Sie sich in den Einstellungen erneut an, bevor Sie entfernte Dateien öffnen
files-remote-offline = Ohne Netzwerkverbindung sind entfernte Dateien nicht verfügbar
files-remote-needs-attention = Dieses entfernte Konto erfordert Ihre Aufmerksamkeit in den Einstellungen
files-remote-redirected = Der Server hat an einen anderen Ursprung weitergeleitet; die Zugangsdaten wurden nicht gesendet
files-remote-invalid-response = Der entfernte Server hat eine ungültige Antwort gesendet
files-remote-too-large = Die Antwort des Servers ist größer, als Files sicher verarbeiten kann
files-remote-changed = Die entfernte Datei wurde geändert, bevor dieser Vorgang abgeschlossen war
files-remote-failed = Die entfernte Dateioperation ist fehlgeschlagen
files-remote-folder-created = Entfernter Ordner erstellt
files-remote-file-renamed = Entfernte Datei umbenannt
files-remote-file-deleted = Entfernte Datei gelöscht
files-reason-process-not-started = Es konnte kein Prozess gestartet werden
files-reason-folder-not-entered = Der Ordner konnte nicht betreten werden
files-reason-program-not-run = Das Programm konnte nicht ausgeführt werden
files-reason-program-not-found = Programm nicht gefunden
files-reason-no-start-folder = Kein Ordner, in dem gestartet werden kann
files-reason-no-file = Keine Datei zum Öffnen
files-reason-opener-busy = Der Dokumentöffner öffnet bereits einen Pfad
files-reason-opener-failed = Der Dokumentöffner ist fehlgeschlagen
files-reason-archive-unopened = Das Archiv konnte nicht geöffnet werden
files-reason-archive-unread = Das Archiv konnte nicht gelesen werden
files-reason-archive-not-archive = Die Datei ist kein Archiv
files-reason-archive-incomplete = Das Archiv ist unvollständig
files-reason-archive-damaged = Das Archiv ist beschädigt
files-reason-archive-compression = Die Komprimierung des Archivs wird nicht unterstützt
files-reason-archive-format = Das Archivformat wird nicht unterstützt
files-reason-archive-encrypted = Verschlüsselte Archive werden nicht unterstützt
files-reason-opener-status = Das Öffnen endete mit dem Status { $status }
files-reason-into-itself = Ein Ordner kann nicht in sich selbst kopiert oder verschoben werden
files-reason-already-in-folder = Das Element ist bereits in diesem Ordner
files-reason-no-staging = Kein privater Zwischenbereich für die Übertragung verfügbar
files-reason-no-quarantine = Kein privater Zwischenbereich für die Quelle verfügbar
files-reason-no-parent = Die Quelle hat keinen übergeordneten Ordner

## Remote file accounts

files-remote-operation-running = Entfernte Dateioperation läuft…
files-remote-loaded = Entfernte Einträge geladen: { $count }
files-remote-downloaded = Heruntergeladen nach { $path }
files-remote-account-files = Dateien von { $account }
files-remote-files = Entfernte Dateien
files-remote-folder-summary = Entfernter Ordner
files-remote-row-folder = Ordner · { $name }
files-remote-row-file = Datei · { $name }
files-remote-folder-empty = Dieser entfernte Ordner ist leer.
files-remote-menu-download = In diesen Ordner herunterladen
files-remote-menu-rename = Umbenennen
files-remote-menu-delete = Entfernte Datei löschen
files-remote-menu-create-folder = Entfernten Ordner erstellen
files-remote-menu-browse = Entfernte Dateien durchsuchen
files-remote-menu-details = Verbindungsdetails anzeigen
files-remote-menu-sign-in = So melden Sie sich erneut an
files-remote-name-prompt-folder = Ordnername
files-remote-name-prompt-rename = Neuer Name für { $name }
files-remote-delete-question = { $name } auf dem Server löschen? Das kann nicht rückgängig gemacht werden.
files-remote-sign-in-title = Erneut anmelden: { $account }
files-remote-details-summary = Details des entfernten Kontos
files-remote-status-line = Status: { $status }
files-remote-sign-in-hint = Öffnen Sie Einstellungen → Externe Konten und wählen Sie „Erneut anmelden“. Zugangsdaten bleiben im Tresor des Systems und werden Files nie gezeigt.
files-remote-status-disabled = Deaktiviert
files-remote-status-not-checked = Noch nicht geprüft
files-remote-status-connecting = Verbindung wird hergestellt
files-remote-status-ready = Bereit zum Einhängen
files-remote-status-offline = Offline
files-remote-status-sign-in = Anmeldung erforderlich
files-remote-status-attention = Erfordert Aufmerksamkeit
files-remote-detail-disabled = Dieses Konto ist in den Einstellungen deaktiviert
files-remote-detail-not-checked = Das Konto wurde noch nicht geprüft
files-remote-detail-connecting = Dieses Konto stellt eine Verbindung her
files-remote-detail-ready = Das Konto für entfernte Dateien ist bereit
files-remote-detail-offline = Dieses Konto wartet auf eine Netzwerkverbindung
files-remote-detail-sign-in = Melden Sie sich in den Einstellungen erneut an, bevor Sie Dateien öffnen
files-remote-detail-attention = Dieses Konto erfordert Ihre Aufmerksamkeit in den Einstellungen

## Nearby send status

files-nearby-status-unavailable = Senden in die Nähe nicht verfügbar: { $error }
files-nearby-status-no-answer = Der Dienst für Geräte in der Nähe hat nicht geantwortet
files-nearby-status-refused = Senden in die Nähe: { $reason }
files-nearby-status-unexpected = Senden in die Nähe hat unerwartet geantwortet
files-nearby-status-queued-securely = Sicher zum Senden in die Nähe eingereiht
files-nearby-status-queued = „{ $name }“ für { $device } eingereiht
files-nearby-status-sending = „{ $name }“ wird gesendet · { $percent } %
files-nearby-status-completed = In die Nähe gesendet: { $name }
files-nearby-status-failed = Senden in die Nähe fehlgeschlagen: { $name } · erneut versuchen möglich
files-nearby-status-cancelled = Senden in die Nähe abgebrochen: { $name }

## History preview

files-history-content-diff = Inhaltsvergleich
files-history-preview-loading = Unveränderliche Vorschau wird geladen…
files-history-preview-unavailable = Für diese binäre oder nur entfernt gespeicherte Version gibt es keine Inhaltsvorschau.
