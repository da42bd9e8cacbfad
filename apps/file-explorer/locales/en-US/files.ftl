# Files — source locale (en-US).
# The collaboration, availability, history and received-share texts moved here from the
# collaboration catalog; their ids and variables are unchanged.

files-time-unknown = unknown time

## Keyboard shortcuts

files-shortcuts-title = Keyboard shortcuts
files-shortcuts-summary = Files controls that work with the current desktop keyboard convention
files-shortcuts-primary = Primary modifier: Ctrl on most desktops, Command on macOS
files-shortcuts-navigate = Move selection: ↑ / ↓ · select a range: Shift + ↑ / ↓
files-shortcuts-grid = Grid navigation: ← / → move across; ↑ / ↓ move by visual row
files-shortcuts-open = Open selected: Enter · rename: F2 · move to Trash: Delete
files-shortcuts-location = Edit location: Primary + L · refresh: F5
files-shortcuts-new-folder = New folder: Primary + Shift + N
files-shortcuts-edit = Copy, cut, paste, undo Trash, select all: Primary + C / X / V / Z / A
files-shortcuts-hidden = Show or hide hidden files: Primary + H
files-shortcuts-size = Change item size: Primary + + / − · reset size: Primary + 0
files-shortcuts-context = Context menu: Menu key or right-click
files-shortcuts-close = Show this reference: ? or F1 · close sheets and menus: Escape
files-shortcuts-search = Search: Primary + F, or start typing a name
files-shortcuts-focus = Move focus: Tab / Shift + Tab · next area: F6 · back to the list: Escape

## Availability actions and status

files-keep-offline = Keep Offline
files-use-automatic-storage = Use Automatic Storage
files-pinned-by-parent = Kept Offline by Parent Folder
files-retry-download = Retry Download
files-free-local-space = Free Local Space
files-no-pin-needed = The selected items are already kept offline
files-no-direct-pin = The selected items are kept offline by their parent folder

files-keeping-offline =
    { $count ->
        [one] Keeping { $count } item offline
       *[other] Keeping { $count } items offline
    }

files-using-automatic =
    { $count ->
        [one] Using automatic storage for { $count } item
       *[other] Using automatic storage for { $count } items
    }

files-offline-policy-failed = Could not change offline availability: { $errors }
files-no-retryable-transfer = No selected item has a transfer to retry

files-retrying-transfers =
    { $count ->
        [one] Retrying { $count } transfer…
       *[other] Retrying { $count } transfers…
    }

files-retry-failed = Could not retry transfers: { $errors }
files-no-local-space-releasable = No selected item has local space to free

files-freeing-local-space =
    { $count ->
        [one] Freeing local space for { $count } item…
       *[other] Freeing local space for { $count } items…
    }

files-free-local-space-failed = Could not free local space: { $errors }
files-eviction-needs-confirmation = Some items need confirmation before their local copy is removed
files-destructive-eviction-title = Remove Local Copies?

files-destructive-eviction-summary =
    { $count ->
        [one] Safety checks could not prove that { $count } selected item has another fresh, durable copy.
       *[other] Safety checks could not prove that { $count } selected items have another fresh, durable copy.
    }

files-destructive-eviction-no-replica = No other device or server has confirmed a durable copy of these files.
files-destructive-eviction-loss = Removing the local copy may lose changes that exist only on this device.
files-destructive-eviction-protected = Files with unsynced changes stay protected and are skipped.
files-destructive-eviction-confirm = Remove Local Copies

files-destructive-eviction-started =
    { $count ->
        [one] Destructive local removal started for { $count } item.
       *[other] Destructive local removal started for { $count } items.
    }

files-permanent-delete-title =
    { $count ->
        [one] Permanently delete { $count } item?
       *[other] Permanently delete { $count } items?
    }

files-permanent-delete-summary =
    { $count ->
        [one] The selected { $count } item will be removed from Trash.
       *[other] The selected { $count } items will be removed from Trash.
    }

files-permanent-delete-loss = This cannot be undone.
files-permanent-delete-confirm = Delete Permanently
files-empty-trash-title = Empty Trash?

files-empty-trash-summary =
    { $count ->
        [one] { $count } item will be removed from Trash.
       *[other] All { $count } items will be removed from Trash.
    }

files-empty-trash-confirm = Empty Trash

## Properties and availability sheet

files-property-collaborative-record = Collaborative record: { $record }
files-property-content = Content: { $hash }
files-residency-metadata-only = metadata only
files-residency-partly-local = partly local ({ $bytes } bytes)
files-residency-local = local ({ $bytes } bytes)
files-property-on-device = On this device: { $state }

files-property-sharing =
    { $count ->
        [one] Sharing: { $count } active grant
       *[other] Sharing: { $count } active grants
    }

files-property-history = History: { $versions ->
        [one] { $versions } version
       *[other] { $versions } versions
    }, { $conflicts ->
        [one] { $conflicts } open conflict
       *[other] { $conflicts } open conflicts
    }

files-properties-collab-summary = Details of this collaborative file
files-availability-title = Availability of “{ $name }”
files-availability-title-short = Availability…
files-not-stored = Not stored on this device
files-partly-stored = Partly stored on this device ({ $bytes } bytes)
files-stored = Stored on this device ({ $bytes } bytes)
files-kept-offline-parent = Kept offline by a parent folder
files-kept-offline = Kept offline
files-automatic-storage = Automatic storage
files-replica-unverified = Replicas not yet verified

files-replica-counts =
    { $reachable } reachable, { $durable ->
        [one] { $durable } durable replica
       *[other] { $durable } durable replicas
    }

files-transfer-state = Transfer: { $state }
files-transfer-idle = idle
files-transfer-queued = queued
files-transfer-downloading = downloading
files-transfer-uploading = uploading
files-transfer-verifying = verifying

## Sharing

files-search-collaborative-records = Collaborative records
files-search-record-provenance = { $path } · record { $record }
files-search-title = Search
files-search-placeholder = Search this folder, places, records and accounts
files-search-hint = Type part of a name: this folder comes first, then places, collaborative records and remote accounts
files-search-in-folder = In “{ $name }”
files-search-more = { $count } more not shown · type more to narrow the search
files-search-nothing = Nothing found for “{ $query }”
files-search-indexing = Still reading the collaborative records index…
files-search-gone = This result is no longer there
files-copy-one-time-link = Copy One-Time Link
files-share-composer-named = Share with { $person } · { $permission } · { $expiry }
files-share-composer-link = Create Link · { $permission } · { $expiry } · { $uses }
files-share-choice-view = Can view
files-share-choice-edit = Can edit
files-share-choice-day = For a day
files-share-choice-week = For a week
files-share-choice-month = For a month
files-share-choice-never = No expiry
files-share-choice-one-use = One use
files-share-choice-bounded-uses = Up to { $count } uses
files-share-creating = Creating share…
files-share-invalid-options = These share options are not valid
files-share-link-needs-expiry = Share links need an expiry time
files-share-invalid-uses = Share links require a use limit from 1 to 1,000
files-share-recipient-unreachable = This person has no device that can receive the share
files-sharing-access = Sharing & Access…
files-share-with = Share with { $person }
files-revoke-subject = Revoke Access for { $subject }
files-shared-link = Shared link
files-share-link-pending = A share link is already being created
files-share-change-pending = Another sharing change is still in progress
files-select-collaborative-file = Select a collaborative file to share
files-select-shared-file = Select a shared file
files-sharing-unavailable = Sharing is not available for this item
files-creating-one-use-link = Creating one-time link…
files-share-with-progress = Sharing with { $person }…
files-revoking-access = Revoking access…
files-not-shared = Not shared
files-anyone-link = Anyone with the link
files-can-view = can view
files-can-edit = can edit
files-grant-active = active
files-grant-expired = expired
files-grant-revoked = revoked
files-grant-exhausted = exhausted
files-no-expiry = no expiry
files-expires = expires { $time }
files-share-grant-line = { $subject } · { $permission } · { $status } · { $expiry }
files-sharing-title = Sharing “{ $name }”
files-certified-devices = Certified devices of { $person }: { $devices }
files-certified-device-detail = { $device } · key { $fingerprint } · { $capabilities } · issued { $issued } · { $expiry }
files-device-cap-own = owner
files-device-cap-admit = admits devices
files-device-cap-host = host
files-device-cap-read-all = reads all records
files-device-cap-member = member

files-sharing-summary =
    { $count ->
        [one] { $count } active grant; copied bytes cannot be recalled
       *[other] { $count } active grants; copied bytes cannot be recalled
    }

files-link-copied = Link copied to the clipboard
files-share-created = Share created
files-share-created-pending = Shared with { $person }; delivery is pending
files-share-created-delivered = Shared with { $person }
files-access-revoked = Access revoked
files-share-inactive = This share was already inactive

## History and conflict resolution

files-version-history = Version History…
files-restore-previous = Restore Previous Version
files-resolve-keep-current = Resolve { $conflict }: Keep Current
files-resolve-use-other = Resolve { $conflict }: Use Version from { $device }
files-history-version-line = { $action } · { $time } · by { $person } · device { $device }
files-history-older = Older versions are not shown
files-conflict-needs-review = needs review
files-conflict-resolved-strategy = resolved: { $strategy }
files-conflict-resolved = resolved
files-strategy-keep-current = Keep Current
files-strategy-use-other = Use Other
files-strategy-keep-both = Keep Both
files-strategy-merge = Merge

files-conflict-line = Conflict { $conflict } · { $count ->
        [one] { $count } version
       *[other] { $count } versions
    } · { $state }

files-conflict-resolve-hint = Resolve it from the context menu: keep the current version or use the other one.
files-conflict-unsupported-hint = Merging both versions is offered for text files only.
files-history-title = History of “{ $name }”

files-history-summary = { $versions ->
        [one] { $versions } version
       *[other] { $versions } versions
    }, { $heads ->
        [one] { $heads } current head
       *[other] { $heads } current heads
    }

files-history-change-pending = Another history change is still in progress
files-select-file-with-history = Select a file with version history
files-version-restored = Version restored
files-restoring-version = Restoring version…
files-keeping-current = Keeping the current version…
files-applying-other = Applying the other version…
files-merging-versions = Merging versions…
files-merge-review-menu = Review merge
files-merge-review-title = Review Merge of “{ $name }”
files-merge-review-summary = Compare both changes before merging
files-merge-review-checking = Checking whether both changes merge cleanly…
files-merge-review-checking-detail = Morv is comparing both changes with their shared base. Nothing is changed while this runs.
files-merge-review-safe = Both changes can be merged safely.
files-merge-review-needs-review = These changes need a manual review.
files-merge-review-unavailable = The merge check is not available for this conflict.
files-merge-review-no-apply = Nothing will be merged automatically.
files-merge-review-incoming = Incoming change from device { $device }
files-merge-review-diff = Differences between both changes
files-merge-review-guard = Morv rechecks the exact base and both revisions immediately before saving. If the edits overlap or changed meanwhile, nothing is merged.
files-merge-review-undo = You can restore the previous version from the history afterwards.
files-merge-apply-safe = Merge Both Changes
files-merge-apply-safe-detail = The merged result is saved as a new version.
files-conflict-workflow-required = This conflict has to be resolved through its review workflow.
files-conflict-resolved-signed = Conflict resolved
files-history-change-saved = History change saved
files-history-action-created = Created
files-history-action-edited = Edited
files-history-action-renamed = Renamed
files-history-action-moved = Moved
files-history-action-deleted = Deleted
files-history-action-conflict-resolved = Resolved conflict
files-history-action-restored = Restored
files-history-action-changed = Changed
files-history-current-version = { $action } · Current version
files-history-timeline-detail = { $person } · { $time }
files-history-preview-title = Version Preview
files-history-compare-title = Compared with the Current Version
files-history-selected-action = Action: { $action }
files-history-selected-by = By: { $person }
files-history-selected-at = Time: { $time }
files-history-version-id = Version: { $id }
files-history-content-identity = Content: { $hash }
files-history-metadata-identity = Metadata: { $hash }
files-history-no-content = no content
files-history-compare-content = Content: { $state }
files-history-compare-metadata = Metadata: { $state }
files-history-same = same as the current version
files-history-different = different from the current version
files-history-show-activity = Show Activity
files-history-compare = Compare
files-history-hide-compare = Hide Comparison
files-history-restore-selected = Restore This Version
files-history-current-version-label = Current Version
files-history-timeline-a11y = Version timeline
files-history-timeline-a11y-item = { $action } by { $person }, { $time }

## Accessible collaborative state

files-a11y-transfer-failed = Transfer failed
files-a11y-transfer-queued = Transfer queued
files-a11y-downloading = Downloading
files-a11y-uploading = Uploading
files-a11y-verifying = Verifying
files-a11y-online-only = Online only
files-a11y-partly-offline = Partly available offline
files-a11y-available-offline = Available offline
files-a11y-kept-offline-parent = Kept offline by parent folder
files-a11y-kept-offline = Kept offline
files-a11y-replica-unknown = Replica state unknown
files-a11y-durably-replicated = Durably replicated
files-a11y-not-durably-replicated = Not durably replicated

files-a11y-shared-recipients =
    { $count ->
        [one] Shared with { $count } recipient
       *[other] Shared with { $count } recipients
    }

files-a11y-version-conflict = Version conflict

## Service and received-share errors/status

files-history-encode-failed = Could not encode the history request
files-history-request-too-large = The history request is too large
files-history-restore-failed = Could not restore the version: { $error }
files-conflict-strategy-unsupported = This conflict strategy is not supported
files-conflict-encode-failed = Could not encode the conflict request
files-conflict-request-too-large = The conflict request is too large
files-conflict-resolve-failed = Could not resolve the conflict: { $error }
files-share-wrong-response = The share service gave an unexpected answer
files-share-runtime-failed = Could not start the share request: { $error }
files-share-unavailable-error = The share service is not available: { $error }
files-share-encode-failed = Could not encode the share request: { $error }
files-share-request-too-large = The share request is too large
files-share-request-failed = Could not send the share request: { $error }
files-share-flush-failed = Could not finish sending the share request: { $error }
files-share-no-response = The share service did not answer: { $error }
files-share-response-too-large = The share service’s answer has an invalid size
files-share-response-truncated = The share service’s answer was cut short: { $error }
files-share-response-invalid = The share service’s answer could not be read: { $error }
files-share-refused = The share service refused the request ({ $code })
files-received-refused = The shared item was refused ({ $code })
files-received-retry-refused = The shared item was refused again; try later
files-received-wrong-response = The file service gave an unexpected answer
files-received-runtime-failed = Could not start opening the shared item: { $error }
files-received-encode-failed = Could not encode the request for the shared item
files-received-request-too-large = The request for the shared item has an invalid size
files-received-unavailable = The file service is not available
files-received-no-response = The file service did not answer
files-received-response-too-large = The file service’s answer has an invalid size
files-received-response-truncated = The file service’s answer was cut short
files-received-response-invalid = The file service’s answer could not be read
files-received-not-available = The file service is not running
files-received-fd-clone-failed = Could not use the connection to the file service
files-received-fd-invalid = The connection to the file service is not valid
files-received-file = Opened the shared file
files-received-mount-starting = Opening the shared folder…
files-received-admitted = Shared item accepted
files-received-link-read-failed = Could not read the share link
files-received-link-too-large = The share link is too long
files-received-link-invalid-text = The share link is not valid text
files-received-link-empty = The share link is empty
files-received-link-timeout = The share link did not arrive in time; opened without it

## Application chrome and navigation

files-app-title = Files
files-window-title = { $folder } — { files-app-title }
files-back = Back
files-forward = Forward
files-up = Up one folder
files-view-list = List
files-view-grid = Grid
files-sort-by = Sort by
files-view-options = View options
files-path-placeholder = Type a path, e.g. ~/Documents
files-place-home = Home
files-place-favourites = Favourites
files-place-favorites = Favorites
files-place-system = System
files-place-root = Root
files-place-trash = Trash
files-place-workspace = Workspace
files-place-documents = Documents
files-place-downloads = Downloads
files-place-pictures = Pictures
files-place-music = Music
files-place-videos = Videos

## List, empty/error state and accessibility

files-column-name = Name
files-column-size = Size
files-column-modified = Modified
files-try-again = Try Again
files-loading = Loading…
files-loading-folder = Loading “{ $path }”…
files-loading-title = Loading folder…
files-loading-detail = Reading “{ $path }”
files-directory-read-failed = Could not read this folder: { $error }
files-load-error-title = Cannot Open Folder
files-load-error-detail = “{ $path }” could not be opened: { $error }
files-a11y-load-error = The folder could not be loaded: { $error }
files-a11y-panel-details = { $title }: { $details }
files-a11y-dialog-close = { $summary }. Press Escape to close.
files-a11y-activity = Activity
files-a11y-current-folder = Current folder: { $path }
files-a11y-places = Places
files-a11y-favourite = Favourite
files-a11y-system-location = System location
files-a11y-place-description = { $section }: { $path }
files-a11y-breadcrumbs = Folder path
files-a11y-current-breadcrumb = Current folder { $path }
files-a11y-open-folder = Open { $path }
files-empty-trash = Trash is empty
files-empty-folder = This folder is empty

files-item-count =
    { $count ->
        [one] { $count } item
       *[other] { $count } items
    }

files-selected-count = { $base }  ·  { $count } selected
files-a11y-list = Files
files-a11y-folder = Folder
files-a11y-file = File, { $size }
files-new-name-placeholder = New name

## Properties

files-property-type = Type: { $type }
files-property-location = Location: { $location }
files-property-size = Size: { $size }
files-property-modified = Modified: { $time }
files-property-dimensions = Dimensions: { $width } × { $height } px
files-property-duration = Duration: { $duration }
files-property-pages = Pages: { $count }
files-property-codec = Codec: { $codec }
files-property-container = Container: { $container }
files-property-unknown = unknown
files-properties-title = Properties of “{ $name }”
files-properties-summary = Details of this item

## Ordinary operation results

files-new-folder-default-name = New Folder
files-created-folder = Created folder
files-new-folder-failed = Could not create folder: { $error }
files-open-failed = Could not open “{ $name }”: { $error }
files-open-no-application = No application is set up to open “{ $name }”
files-terminal-failed = Could not open a terminal: { $error }

files-permanently-deleted =
    { $count ->
        [one] Permanently deleted { $count } item
       *[other] Permanently deleted { $count } items
    }

files-delete-failed = Could not delete: { $error }

files-moved-to-trash =
    { $count ->
        [one] Moved { $count } item to Trash
       *[other] Moved { $count } items to Trash
    }

files-restored =
    { $count ->
        [one] Restored { $count } item
       *[other] Restored { $count } items
    }

files-undo-move-trash = Undo Move to Trash

files-undo-trash-restored =
    { $count ->
        [one] Restored { $count } item
       *[other] Restored { $count } items
    }

files-undo-trash-unavailable = Nothing to undo
files-undo-trash-failed = Could not undo: { $error }
files-restore-failed = Could not restore: { $error }
files-trash-already-empty = Trash is already empty
files-emptied-trash = Emptied Trash ({ $count } removed)
files-empty-trash-failed = Could not empty Trash: { $error }
files-trash-no-new-items = Items can only be moved to Trash, not copied or created there
files-trash-move-inside = Items can’t be moved into the trash’s folders; use Move to Trash
files-trash-items-stay = Items in Trash can only be taken out with Restore
files-trash-no-renames = Items inside a folder in Trash can’t be renamed; move them out first
files-trash-busy = Trash is still busy with an earlier operation

files-copied =
    { $count ->
        [one] Copied { $count } item
       *[other] Copied { $count } items
    }

files-cut =
    { $count ->
        [one] Cut { $count } item
       *[other] Cut { $count } items
    }

files-created-file = Created file
files-new-file-failed = Could not create file: { $error }
files-added-favourite = Added to Favourites
files-removed-favourite = Removed from Favourites
files-favourite-path-unsupported = This folder can’t be a favourite: its path holds a line break, spaces at its end or bytes that are not text
files-favourites-full = The favourites list is full; remove a favourite first
files-favourites-too-large = the favourites list is larger than its file may be
files-favourites-not-saved = Favourites could not be saved ({ $reason }); the change lasts until the window closes
files-favourites-file-kept = The favourites file could not be read ({ $reason }), so it is left as it is; the change lasts until the window closes
files-moved-with-failures = Moved { $moved } to “{ $destination }” ({ $failed } failed)

files-moved-to-folder =
    { $count ->
        [one] Moved { $count } item to “{ $destination }”
       *[other] Moved { $count } items to “{ $destination }”
    }

files-nothing-to-move = Nothing to move

files-pasted =
    { $count ->
        [one] Pasted { $count } item
       *[other] Pasted { $count } items
    }

files-pasted-with-failures = Pasted { $count }, { $failed } failed: “{ $name }”: { $error }
files-paste-failed = Could not paste “{ $name }”: { $error }
files-paste-failed-more = Could not paste “{ $name }”: { $error } (and { $more } more)
files-paste-into-itself = Cannot paste “{ $name }” into itself
files-renamed = Renamed
files-rename-failed = Could not rename: { $error }

## Context, view and sort menus

files-menu-open = Open
files-action-reveal = Reveal in Files
files-menu-restore = Restore
files-menu-delete-permanently = Delete Permanently
files-menu-empty-trash = Empty Trash
files-menu-rename = Rename
files-action-rename-prompt = New name
files-menu-cut = Cut
files-menu-copy = Copy
files-menu-properties = Properties…
files-menu-paste = Paste
files-menu-new-folder = New Folder
files-menu-new-file = New File  ›
files-menu-new-folder-not-in-trash = New Folder (not possible in Trash)
files-menu-new-file-not-in-trash = New File (not possible in Trash)
files-menu-rename-not-in-trash = Rename (not possible in Trash)
files-menu-cut-not-in-trash = Cut (not possible in Trash)
files-menu-paste-not-in-trash = Paste (not possible in Trash)
files-menu-move-trash = Move to Trash
files-menu-move-trash-not-in-trash = Move to Trash (not possible in Trash)
files-menu-add-favourite = Add to Favourites
files-menu-remove-favourite = Remove from Favourites
files-menu-hide-hidden = Hide Hidden Files
files-menu-show-hidden = Show Hidden Files
files-menu-sort-name = Sort by Name
files-menu-sort-size = Sort by Size
files-menu-sort-type = Sort by Type
files-menu-sort-date = Sort by Date
files-menu-open-terminal = Open Terminal Here
files-menu-remote-files = Remote Files
files-sort-name = Name
files-sort-size = Size
files-sort-type = Type
files-sort-date = Date
files-sort-ascending = Ascending
files-sort-descending = Descending
files-new-from-template = New { $name }
files-new-from-unnamed-template = New File
files-drag-items = { $count } items

## Archives

files-archive-extract = Extract
files-archive-extract-here = Extract here
files-archive-compress = Compress to ZIP
files-archive-extract-not-in-trash = Extract (not possible in Trash)
files-archive-extract-here-not-in-trash = Extract here (not possible in Trash)
files-archive-compress-not-in-trash = Compress to ZIP (not possible in Trash)
files-archive-select-compress = Select files or folders to compress
files-archive-read-only = Archives are read-only; extract to make changes
files-archive-open-after-extract = Extract the archive to open this file
files-archive-select = Select a ZIP, TAR, or TAR.GZ archive to extract

files-archive-extracted =
    { $count ->
        [one] Extracted { $count } file
       *[other] Extracted { $count } files
    }

files-archive-extracted-partial =
    { $count ->
        [one] Extracted { $count } file; could not extract { $failures }
       *[other] Extracted { $count } files; could not extract { $failures }
    }

files-archive-extract-failed = Could not extract “{ $name }”: { $error }
files-archive-extract-failed-several = Could not extract { $count } archives: { $failures }
files-archive-extract-failure = “{ $name }” ({ $error })
files-archive-created = Created { $name }
files-archive-create-failed = Could not create archive: { $error }

## File-operation validation

files-folder-name-empty = Folder name cannot be empty
files-folder-name-slash = Folder name cannot contain '/'
files-name-empty = Name cannot be empty
files-name-slash = Name cannot contain '/'
files-no-parent = No parent directory
files-name-exists = “{ $name }” already exists
files-destination-inspect-failed = Cannot check “{ $path }”: { $error }
files-destination-names-exhausted = Too many files named “{ $name }” in “{ $path }”. Choose another name or folder.
files-source-no-name = Source has no file name
files-menu-send-nearby = Send to Nearby Device…
files-action-send-nearby-device = Send to { $device }
files-nearby-send-to-device = Send to { $device }
files-nearby-select-one = Select one file to send.
files-nearby-loading-devices = Looking for nearby devices…
files-nearby-no-devices = No nearby devices are available.
files-nearby-choose-device = Choose a device to send to.
files-nearby-queueing = Preparing to send…
files-nearby-accepted = Transfer accepted.
files-nearby-declined = Transfer declined.
files-nearby-cancelled = Transfer cancelled.
files-nearby-retrying = Retrying the transfer…
files-nearby-accept = Accept
files-nearby-retry = Retry
files-nearby-decline = Decline
files-nearby-cancel-transfer = Cancel Transfer
files-nearby-transfer-menu = Transfer of “{ $name }”…
files-nearby-running-title = Transfer of “{ $name }”
files-nearby-running-device = With { $device }: { $percent }% done
files-nearby-consent-detail = Only accept files from devices you trust.
files-nearby-retry-detail = The transfer can be tried again.
files-nearby-offer-title = { $device } wants to send a file
files-nearby-offer-summary = File: “{ $name }”
files-nearby-offer-size = Transfer size: { $bytes } bytes
files-nearby-failed-title = Transfer Failed
files-nearby-failed-device = The transfer with { $device } did not complete.
files-nearby-choose-destination = Choose Destination
files-nearby-no-destinations = No destinations are available.
files-nearby-destination-count = Destinations available: { $count }.
files-nearby-save-to-destination = Save to { $destination }
files-nearby-save-and-remember = Always Save to { $destination }
files-share-not-available = Sharing is not available here.
files-name-invalid = This name is not allowed
files-trash-unusable = The trash folder “{ $path }” cannot be used
files-trash-unavailable = No trash folder is available
files-trash-unavailable-for = No trash folder is available for “{ $path }”
files-trash-list-failed = The trash folder “{ $path }” cannot be listed
files-trash-into-itself = The trash cannot be moved into itself
files-trash-own-part = “{ $path }” is part of a trash folder and cannot be moved to the trash
files-trash-already-trashed = “{ $name }” is already in the trash
files-trash-record-no-path = The trash record has no valid original location
files-trash-record-path-not-allowed = The trash record’s original location is not allowed: { $path }
files-trash-record-path-relative = The trash record’s original location is not absolute: { $path }
files-trash-record-outside-volume = The trash record points outside its volume: { $path }
files-trash-record-into-trash = The trash record points into a trash folder, where the item would be lost: { $path }
files-trash-record-unreadable = The trash record of “{ $name }” cannot be read

## Texts said to other programs in English and shown in the window's language

files-search-remote-accounts = Remote file accounts
files-search-record-not-indexed = collaborative record is not indexed yet
files-search-record-gone = collaborative record is no longer available
files-search-record-invalid = invalid collaborative record id
files-search-place-gone = file location is no longer available
files-remote-account-gone = remote account is no longer available
files-remote-account-disabled = remote account is disabled
files-remote-operation-missing = missing remote DAV operation
files-remote-account-id-missing = missing remote account id
files-remote-operation-busy = a remote operation is already running
files-remote-file-gone = remote file is no longer available
files-remote-operation-invalid = invalid remote file operation
files-remote-unavailable = This remote file account is unavailable
files-remote-sign-in-needed = Sign in again in Settings before opening remote files
files-remote-offline = The remote file service is unavailable while offline
files-remote-needs-attention = This remote account needs attention in Settings
files-remote-redirected = The server redirected to another origin; credentials were not sent
files-remote-invalid-response = The remote server returned an invalid file response
files-remote-too-large = The remote response is larger than Files can safely handle
files-remote-changed = The remote file changed before this operation completed
files-remote-failed = The remote file operation failed
files-remote-folder-created = Created remote folder
files-remote-file-renamed = Renamed remote file
files-remote-file-deleted = Deleted remote file
files-reason-process-not-started = could not start a process
files-reason-folder-not-entered = could not enter the folder
files-reason-program-not-run = could not run the program
files-reason-program-not-found = program not found
files-reason-no-start-folder = no folder to start in
files-reason-no-file = no file to open
files-reason-opener-busy = the document opener is already opening a path
files-reason-opener-failed = the document opener failed
files-reason-archive-unopened = could not open the archive
files-reason-archive-unread = could not read the archive
files-reason-archive-not-archive = the file is not an archive
files-reason-archive-incomplete = the archive is incomplete
files-reason-archive-damaged = the archive is damaged
files-reason-archive-compression = the archive’s compression is not supported
files-reason-archive-format = the archive format is not supported
files-reason-archive-encrypted = encrypted archives are not supported
files-reason-opener-status = the opener ended with status { $status }
files-reason-into-itself = cannot copy or move a folder into itself
files-reason-already-in-folder = the item is already in this folder
files-reason-no-staging = could not allocate private transfer staging
files-reason-no-quarantine = could not allocate private source quarantine
files-reason-no-parent = source has no parent directory

## Remote file accounts

files-remote-operation-running = Running remote file operation…
files-remote-loaded = Loaded { $count } remote item(s)
files-remote-downloaded = Downloaded to { $path }
files-remote-account-files = { $account } files
files-remote-files = Remote files
files-remote-folder-summary = Remote folder
files-remote-row-folder = Folder · { $name }
files-remote-row-file = File · { $name }
files-remote-folder-empty = This remote folder is empty.
files-remote-menu-download = Download to this folder
files-remote-menu-rename = Rename
files-remote-menu-delete = Delete remote file
files-remote-menu-create-folder = Create remote folder
files-remote-menu-browse = Browse remote files
files-remote-menu-details = Show connection details
files-remote-menu-sign-in = How to sign in again
files-remote-name-prompt-folder = Folder name
files-remote-name-prompt-rename = New name for { $name }
files-remote-delete-question = Delete { $name } on the server? This cannot be undone.
files-remote-sign-in-title = Sign in again: { $account }
files-remote-details-summary = Remote account details
files-remote-status-line = Status: { $status }
files-remote-sign-in-hint = Open Settings → External Accounts and choose Sign in again. Credentials stay in the system vault and are never shown to Files.
files-remote-status-disabled = Disabled
files-remote-status-not-checked = Not checked yet
files-remote-status-connecting = Connecting
files-remote-status-ready = Ready to mount
files-remote-status-offline = Offline
files-remote-status-sign-in = Sign-in required
files-remote-status-attention = Needs attention
files-remote-detail-disabled = This account is disabled in Settings
files-remote-detail-not-checked = The account has not been checked yet
files-remote-detail-connecting = This account is connecting
files-remote-detail-ready = The remote file account is ready
files-remote-detail-offline = This account is waiting for a network connection
files-remote-detail-sign-in = Sign in again in Settings before opening files
files-remote-detail-attention = This account needs attention in Settings

## Nearby send status

files-nearby-status-unavailable = Nearby Send unavailable: { $error }
files-nearby-status-no-answer = the nearby host did not answer
files-nearby-status-refused = Nearby Send: { $reason }
files-nearby-status-unexpected = Nearby Send returned an unexpected response
files-nearby-status-queued-securely = Nearby Send queued securely
files-nearby-status-queued = Queued { $name } for { $device }
files-nearby-status-sending = Sending { $name } · { $percent }%
files-nearby-status-completed = Nearby Send completed: { $name }
files-nearby-status-failed = Nearby Send failed: { $name } · retry available
files-nearby-status-cancelled = Nearby Send cancelled: { $name }

## History preview

files-history-content-diff = Content diff
files-history-preview-loading = Loading immutable preview…
files-history-preview-unavailable = Content preview is unavailable for this binary or remote-only version.
