# The back end's sources, one list per folder of src/; WK_SOURCE_DIR is the checkout.
set(WK_BASE_SOURCES clock.cpp json_text.cpp money.cpp task_runner.cpp text.cpp)
set(WK_STORE_SOURCES audit.cpp backup.cpp db.cpp schema.cpp settings.cpp sql.cpp tombstones.cpp)
set(WK_MENU_SOURCES csv.cpp master.cpp settings.cpp staff.cpp)
set(WK_SALES_SOURCES guest_jobs.cpp loyalty.cpp pos.cpp voucher.cpp)
set(WK_PRINTING_SOURCES escpos.cpp logo.cpp printer.cpp receipt.cpp receipt_layout.cpp
    shift_report.cpp)
set(WK_SHIFTS_SOURCES shift.cpp)
set(WK_TABLES_SOURCES tabs.cpp)
set(WK_KITCHEN_SOURCES origin.cpp tickets.cpp)
set(WK_INVENTORY_SOURCES inventory.cpp proposal.cpp)
set(WK_CLOUD_SOURCES cloud.cpp guest_orders.cpp jobs_cloud.cpp outbox.cpp pull.cpp run.cpp sync.cpp)
set(WK_COMMANDS_SOURCES args.cpp call_message.cpp cloud.cpp core.cpp inventory.cpp jobs.cpp records.cpp
    lib.cpp menu.cpp printing.cpp receipts.cpp sales.cpp shifts.cpp tables.cpp)
set(WK_PLATFORM_SOURCES data_dir_linux.cpp files_linux.cpp local_time_linux.cpp memory_linux.cpp
    net_linux.cpp printer_io_linux.cpp process_limits_linux.cpp random_linux.cpp
    secret_store_libsecret.cpp server_socket_linux.cpp spooler.cpp spooler_cups.cpp
    standard_input_linux.cpp thread_linux.cpp uuid.cpp wake_word_linux.cpp)

set(WK_CORE_SOURCES)
foreach(folder base store menu sales printing shifts tables kitchen inventory cloud commands platform)
  string(TOUPPER ${folder} upper)
  foreach(file ${WK_${upper}_SOURCES})
    list(APPEND WK_CORE_SOURCES ${WK_SOURCE_DIR}/src/${folder}/${file})
  endforeach()
endforeach()

# The window shell's pure parts (no GTK), and the kitchen display server (HTTP).
set(WK_SHELL_SOURCES
  ${WK_SOURCE_DIR}/src/shell/abilities.cpp
  ${WK_SOURCE_DIR}/src/shell/bridge.cpp
  ${WK_SOURCE_DIR}/src/shell/config.cpp
  ${WK_SOURCE_DIR}/src/shell/web_origin.cpp)
set(WK_KDS_SERVER_SOURCES)
foreach(file connection.cpp connection_pool.cpp gzip.cpp http_text.cpp server.cpp shared_list.cpp
    write_lane.cpp)
  list(APPEND WK_KDS_SERVER_SOURCES ${WK_SOURCE_DIR}/src/kitchen/${file})
endforeach()
set(WK_KDS_PAGE ${WK_SOURCE_DIR}/src/kitchen/page/index.html)
