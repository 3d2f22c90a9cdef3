# frozen_string_literal: true

require 'digest/md5'

module PuppetX
  module Brevaki
    # The parameters that brevaki_setting and brevaki_subsetting share with ini_setting and
    # ini_subsetting, defined once: same names, same defaults, same meaning. What brevaki cannot
    # do the way ini_setting does it is refused before the catalog is applied, not half done.
    module Parameters
      def self.shared(type)
        type.newparam(:name, namevar: true) do
          desc 'An arbitrary name used as the identity of the resource.'
        end

        type.newparam(:path) do
          desc 'The INI file that should hold the setting; an absolute path.'
          validate do |value|
            unless Puppet::Util.absolute_path?(value)
              raise Puppet::Error, "File paths must be fully qualified, not '#{value}'"
            end
          end
        end

        type.newparam(:section) do
          desc 'The section that holds the setting; "" (the default) names the global settings, ' \
               'those before the first section header.'
          defaultto('')
        end

        type.newparam(:setting) do
          desc 'The name of the setting. White space around it is dropped, as ini_setting does.'
          munge { |value| value.to_s.strip }
        end

        type.newparam(:key_val_separator) do
          desc "What stands between a name and its value: ' = ' (the default) or '='. brevaki " \
               "writes either form; '=' is its nospace option, which respaces the file's other " \
               'lines too. Other separators are refused.'
          defaultto(' = ')
          validate do |value|
            unless [' = ', '='].include?(value)
              raise Puppet::Error, "key_val_separator '#{value}' is not supported: brevaki " \
                                   "writes ' = ' or '='"
            end
          end
        end

        type.newparam(:show_diff) do
          desc 'Whether to show the change: true shows the unified diff of the file (when ' \
               "Puppet's show_diff setting is on, as for file resources) and the values; md5 " \
               'shows the values as MD5 digests and no diff; false hides both.'
          defaultto :true
          newvalues(:true, :md5, :false)
          munge do |value|
            case value
            when true, :true, 'true', :yes, 'yes' then :true
            when false, :false, 'false', :no, 'no' then :false
            else :md5
            end
          end
        end
      end

      # The value property's way of printing a value in logs and reports, by show_diff.
      def self.value_to_s(resource, value)
        return value.to_s if resource[:show_diff] == :true && Puppet[:show_diff]
        if resource[:show_diff] == :md5 && Puppet[:show_diff]
          return '{md5}' + Digest::MD5.hexdigest(value.to_s)
        end
        '[redacted sensitive information]'
      end

      # A refusal at compile time for a parameter that brevaki cannot honour.
      def self.only_default(type, name, default, doc, why)
        type.newparam(name) do
          accepted = default.nil? ? 'Refused' : "Only #{default.inspect}, the default, is accepted"
          desc "#{doc} #{accepted}: #{why}."
          defaultto(default) unless default.nil?
          validate do |value|
            unless value.to_s == default.to_s
              raise Puppet::Error, "#{name} #{value.inspect} is not supported: #{why}"
            end
          end
        end
      end

      def self.require_parameters(resource, *names)
        names.each do |name|
          raise Puppet::Error, "#{name} is required" if resource[name].nil?
        end
      end
    end
  end
end
